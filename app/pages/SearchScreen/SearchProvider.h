#pragma once

#include "pages/SearchScreen/ResultList/ResultListProvider.h"

// The home search page's calls. Each text goes into the query percent-encoded; numbers as
// plain decimals.
class SearchProvider : public ResultListProvider {
    Q_OBJECT
public:
    using ResultListProvider::ResultListProvider;

    // GET "/search?q=&page=&sort_by=&min_content_size=&max_content_size=&days=".
    QCoro::Task<Reply> search(QString query, int page, int days, qint64 maxSize, qint64 minSize,
                              QString sortText);
    // GET "/get_hot/?days="; these three fail on no reply as on any status but 200.
    QCoro::Task<QList<FileModel>> getHot(int days);
    // GET "/get_history/?query=" with nothing after the "=".
    QCoro::Task<QList<FileModel>> getHistory();
    // GET "/get_favorite/".
    QCoro::Task<QList<FileModel>> getFavorite();
};
