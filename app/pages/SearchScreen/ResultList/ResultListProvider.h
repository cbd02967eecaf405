#pragma once

#include "common/entity/FileModel.h"
#include "common/utils/BaseProvider.h"

#include <QList>

// The calls a result list shares between the home search page and the keyword page: the
// search itself and the recommendations.
class ResultListProvider : public BaseProvider {
    Q_OBJECT
public:
    using BaseProvider::BaseProvider;

    // GET "/recommend/?page=": no reply or any status but 200 throws ReplyError, as does a
    // body that is not a list of results.
    QCoro::Task<QList<FileModel>> getRecommend(int page);

    // The results of a list reply: each element of "data" holds one under "res". Throws
    // JsonReadError when "data" is not such a list; no partial list is returned.
    static QList<FileModel> readRows(const QJsonObject& body);

protected:
    // GET "/search" with the query. No reply or HTTP 500 gives status 500 with an empty object
    // as body (no reply keeps its failure); HTTP 200 the body as received; any other status
    // throws ReplyError.
    QCoro::Task<Reply> searchWith(Query query);

    // A GET whose 200 reply is a list of results; anything else throws ReplyError.
    QCoro::Task<QList<FileModel>> getList(QString path, Query query);
};
