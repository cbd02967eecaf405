/*
 * Narrows the result list to one keyword: that keyword is searched at init, and searches go
 * through the page's own client.
 */
#include "pages/SearchScreen/CopySearchScreen/CopySearchScreenController.h"

#include "pages/SearchScreen/CopySearchScreen/CopySearchProvider.h"
#include "toolkit/Async.h"

CopySearchScreenController::CopySearchScreenController(CopySearchProvider* provider,
                                                       QString keyword)
    : m_provider(provider), m_keyword(std::move(keyword)) {}

void CopySearchScreenController::onInit() {
    // An empty keyword leaves the field empty and starts no search, so the page opens like one
    // with an empty query.
    if (!m_keyword.isEmpty()) {
        setQuery(m_keyword);
        searchText(m_keyword);
    }
    ResultListController::onInit();
}

ResultListProvider* CopySearchScreenController::listProvider() const {
    return m_provider;
}

// Each search, the first one and load-more pages alike, goes through the keyword client's
// query-and-page call.
QCoro::Task<Reply> CopySearchScreenController::requestSearch(QString text, int page) {
    return m_provider->search(text, page);
}
