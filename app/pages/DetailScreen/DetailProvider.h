#pragma once

#include "common/utils/BaseProvider.h"

// The detail page's calls. Each reply keeps only its status and its body; the keyword calls
// take the envelope's "statusCode" as their status.
class DetailProvider : public BaseProvider {
    Q_OBJECT
public:
    using BaseProvider::BaseProvider;

    // GET "/detail/?detailid=&filetype=".
    QCoro::Task<Reply> getDetail(qint64 detailId, QString extension);
    // GET "/ratefile/?detailid=&rating=".
    QCoro::Task<Reply> rateFile(qint64 detailId, int rating);
    // GET "/addfavorite/?detailid=": one call toggles the favourite.
    QCoro::Task<Reply> addOrRemoveFavorite(qint64 detailId);
    // POST "/add_new_keyword/" {"detail_id", "new_keyword"}.
    QCoro::Task<Reply> addNewKeyword(qint64 detailId, QString keyword);
    // POST "/remove_keyword/" {"detail_id", "keyword"}.
    QCoro::Task<Reply> removeKeyword(qint64 detailId, QString keyword);

private:
    QCoro::Task<Reply> getBare(QString path, Query query);
    QCoro::Task<Reply> postKeyword(QString path, QJsonObject body);
};
