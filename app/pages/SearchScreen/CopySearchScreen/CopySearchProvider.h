#pragma once

#include "pages/SearchScreen/ResultList/ResultListProvider.h"

// The keyword page's calls: the search sends only the query and the page.
class CopySearchProvider : public ResultListProvider {
    Q_OBJECT
public:
    using ResultListProvider::ResultListProvider;

    // GET "/search?q=&page=", read as the home page's search reply.
    QCoro::Task<Reply> search(QString query, int page);
};
