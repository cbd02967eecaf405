#pragma once

#include "common/Event/EventManager.h"
#include "common/entity/FileModel.h"
#include "common/utils/Reply.h"
#include "pages/SearchScreen/ResultList/FileListModel.h"
#include "pages/SearchScreen/SearchScreenData/SearchScreenData.h"
#include "toolkit/Controller.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>

class ResultListProvider;

// A search page's result list: the query, the rows, paging by scrolling to the end, the
// recommendations and the flags the list shows. Every reset of the list starts a new
// generation; a reply that belongs to an older one is dropped, so rows of an earlier query,
// mode or page never mix into the current list.
class ResultListController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("base of the search controllers")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(FileListModel* results READ results CONSTANT)
    Q_PROPERTY(SearchScreenData* data READ data CONSTANT)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY isLoadingMoreChanged)
    Q_PROPERTY(bool arrowVisible READ arrowVisible NOTIFY arrowVisibleChanged)
    Q_PROPERTY(bool recommendLoaded READ recommendLoaded NOTIFY recommendLoadedChanged)
    Q_PROPERTY(bool autoRecommend READ autoRecommend NOTIFY autoRecommendChanged)
    Q_PROPERTY(EmptyState emptyState READ emptyState NOTIFY emptyStateChanged)
public:
    // What an empty list says: that rows are on their way, that nothing was found, that
    // recommendations are off, or that the search (or another mode's list) failed to load.
    enum class EmptyState { Loading, NoResults, RecommendOff, SearchFailed, LoadFailed };
    Q_ENUM(EmptyState)

    static constexpr std::chrono::milliseconds loadMoreDelay{1000};
    // How near the end of the list (in pixels) counts as its end.
    static constexpr qreal endThreshold = 16;

    explicit ResultListController(QObject* parent = nullptr);

    // Default options, the recommendation setting copied, the profile events followed.
    void onInit() override;
    // The only automatic load: the recommendations, when enabled.
    void onReady() override;
    void onClose() override;

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    FileListModel* results() { return &m_results; }
    SearchScreenData* data() { return &m_data; }
    const SearchScreenData* data() const { return &m_data; }
    bool isSearching() const { return m_isSearching; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    bool arrowVisible() const { return m_arrowVisible; }
    bool recommendLoaded() const { return m_recommendLoaded; }
    bool autoRecommend() const { return m_autoRecommend; }
    EmptyState emptyState() const { return m_emptyState; }
    int page() const { return m_page; }
    int pagesize() const { return m_pagesize; }

    // A search for `text`; a new one (not isLoadMore) starts again from page 1 with an empty
    // list. An empty text does nothing.
    QCoro::Task<> search(QString text, bool isLoadMore = false);
    // Loads the recommendations once per enabling of automatic recommendation.
    QCoro::Task<> tryGetRecommend();
    // Asks the next page, once, a second after the end of the list was reached.
    QCoro::Task<> loadMore();

    // The view's actions.
    void searchText(const QString& text);
    void recommend();
    // Reports the list's scroll position: near the end loads more; past one screen height
    // shows the back-to-top button.
    Q_INVOKABLE void onScrolled(qreal offset, qreal maxExtent, qreal screenHeight);
    Q_INVOKABLE void onCardClick(int row);
    // Opens the search-input page; the text it returns becomes the query.
    Q_INVOKABLE void openSearchInput();
    Q_INVOKABLE void onBackToTop();
    // The empty state's way to the settings.
    Q_INVOKABLE void openSettings();

signals:
    void queryChanged();
    void isSearchingChanged();
    void isLoadingMoreChanged();
    void arrowVisibleChanged();
    void recommendLoadedChanged();
    void autoRecommendChanged();
    void emptyStateChanged();
    // The view scrolls the list to its top.
    void scrollToTopRequested();
    // The search-input page has closed: the view takes the focus off the search field.
    void searchInputClosed();

protected:
    virtual ResultListProvider* listProvider() const = 0;
    virtual QCoro::Task<Reply> requestSearch(QString text, int page) = 0;
    // Whether the list shows search results and recommendations now (not another mode's list).
    virtual bool showsResults() const { return true; }
    // Whether emptying the list also hides the back-to-top button.
    virtual bool resetsArrow() const { return true; }
    // Whether the back-to-top button needs rows to act.
    virtual bool backToTopNeedsRows() const { return true; }
    // What the search-input page starts with, and what happens before it opens.
    virtual QVariant searchInputArgument() const { return {}; }
    virtual void beforeSearchInput() {}
    virtual void onProfileChanged();

    // Drops every pending reply; with `clearRows` the list is emptied as well.
    void startGeneration(bool clearRows);
    quint64 generation() const { return m_generation; }
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    // What a failed request leaves: the flags cleared and the user told.
    void failed(quint64 generation, std::exception_ptr error);
    void setArrowVisible(bool visible);

private:
    QCoro::Task<bool> _getRecommend();
    QCoro::Task<> searchInput();
    // Reads a search reply whole before anything of it is shown.
    void takeSearchReply(const Reply& reply);
    void setSearching(bool searching);
    void setLoadingMore(bool loading);
    void setRecommendLoaded(bool loaded);
    void setLoadFailed(bool failed);
    void refreshEmptyState();

    QString m_query;
    FileListModel m_results;
    SearchScreenData m_data;
    int m_page = 1;
    int m_pagesize = 1;
    bool m_isSearching = false;
    bool m_isLoadingMore = false;
    bool m_arrowVisible = false;
    bool m_recommendLoaded = false;
    bool m_autoRecommend = false;
    // The last load of the list failed; a new one clears it.
    bool m_loadFailed = false;
    EmptyState m_emptyState = EmptyState::RecommendOff;
    quint64 m_generation = 0;
    EventManager::Subscription m_profileSubscription;
};
