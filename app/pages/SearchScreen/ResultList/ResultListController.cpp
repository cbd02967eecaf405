/*
 * Runs a search page's result list. search, _getRecommend and loadMore note the current generation
 * before awaiting, and drop the reply if startGeneration has moved on or the controller is gone.
 * Subclasses supply the client and the search call through listProvider and requestSearch, and
 * rows land in the FileListModel in the order they arrive. The searching, loading-more, failure,
 * query, mode and recommendation flags all feed refreshEmptyState, which picks what an empty list
 * says. Profile events keep the copied automatic-recommendation setting current and then fetch or
 * drop recommendations.
 */
#include "pages/SearchScreen/ResultList/ResultListController.h"

#include "Core/Authentication/SignedInUser.h"
#include "Core/Log/LogAreas.h"
#include "common/Event/Events.h"
#include "common/entity/JsonFields.h"
#include "common/entity/JsonReadError.h"
#include "common/utils/ReplyError.h"
#include "common/utils/VibrationUtils.h"
#include "pages/DetailScreen/DetailBinding.h"
#include "pages/ProfileScreen/ProfileController.h"
#include "pages/SearchScreen/ResultList/ResultListProvider.h"
#include "toolkit/Async.h"
#include "toolkit/Locator.h"
#include "toolkit/Router.h"

#include <QDebug>
#include <QJsonObject>

#include <algorithm>
#include <limits>

#include <QCoro/QCoroTimer>

namespace {
const QString searchInputRoute = QStringLiteral("/searchTrends");
const QString settingsRoute = QStringLiteral("/profile");
}  // namespace

ResultListController::ResultListController(QObject* parent) : Controller(parent) {
    // Each flag that refreshEmptyState reads has its change signal wired to it; m_loadFailed has
    // no signal, and its setter calls refreshEmptyState directly.
    for (auto changed :
         {&ResultListController::isSearchingChanged, &ResultListController::isLoadingMoreChanged,
          &ResultListController::queryChanged, &ResultListController::autoRecommendChanged})
        connect(this, changed, this, &ResultListController::refreshEmptyState);
    connect(&m_data, &SearchScreenData::modeChanged, this,
            &ResultListController::refreshEmptyState);
}

void ResultListController::onInit() {
    // The settings of the page's binding start with the page.
    Locator::instance().find<ProfileController>();
    m_data.reset();
    // Copied once here; after this only onProfileChanged updates the copy, and it compares each
    // event against it.
    m_autoRecommend = SignedInUser::autoRecommend();
    refreshEmptyState();
    // Kept so that onClose can cancel it.
    m_profileSubscription =
        EventManager::instance().on<ProfileModelChangeEvent>(this, [this] { onProfileChanged(); });
}

void ResultListController::onReady() {
    recommend();
}

void ResultListController::onClose() {
    m_profileSubscription.cancel();
}

void ResultListController::setQuery(const QString& query) {
    if (m_query == query) return;
    m_query = query;
    emit queryChanged();
}

void ResultListController::searchText(const QString& text) {
    Async::runDetached(search(text));
}

void ResultListController::recommend() {
    Async::runDetached(tryGetRecommend());
}

QCoro::Task<> ResultListController::search(QString text, bool isLoadMore) {
    // An empty text returns at once, touching no flag, page or row.
    if (text.isEmpty()) co_return;
    // A new search goes back to page 1 and a new generation, emptying the list; a load-more keeps
    // both and appends.
    if (!isLoadMore) {
        m_page = 1;
        startGeneration(true);
    }
    setSearching(true);
    // Example: searching "a" and then "b" before "a" answers moves the generation on, so the rows
    // for "a" are dropped when they arrive.
    const quint64 asked = m_generation;
    const int page = m_page;
    QPointer<ResultListController> self(this);
    try {
        const Reply reply = co_await requestSearch(text, page);
        // A stale reply also leaves the flags alone, since a newer request now owns them.
        if (!self || !self->isCurrent(asked)) co_return;
        self->takeSearchReply(reply);
        // No reply, or the service's own failure (its notice is shown already): not "nothing
        // found".
        if (reply.status == 500) {
            ReplyError::notifyUnanswered(reply);
            self->setLoadFailed(true);
        }
    } catch (...) {
        // Errors from reading the reply in takeSearchReply end up here as well; failed ignores
        // them when the generation has moved on.
        if (self) self->failed(asked, std::current_exception());
        co_return;
    }
    // self was checked after the last await, so it still points to a live controller here.
    self->setSearching(false);
    self->setLoadingMore(false);
}

void ResultListController::takeSearchReply(const Reply& reply) {
    // A reply that is not an object, or that has no "data", adds no rows and leaves m_pagesize as
    // it was.
    const QJsonObject body = reply.object().value_or(QJsonObject{});
    if (!body.contains(QLatin1String("data"))) return;
    const QList<FileModel> rows = ResultListProvider::readRows(body);
    const qint64 pagesize = JsonFields::requiredInteger(body, "pagesize");
    // Clamped into int's range (a negative value becomes 0). loadMore compares it with m_page:
    // with 3, paging stops once page 3 is loaded.
    m_pagesize = static_cast<int>(std::clamp<qint64>(pagesize, 0, std::numeric_limits<int>::max()));
    m_results.append(rows);
}

QCoro::Task<> ResultListController::tryGetRecommend() {
    // Does nothing while recommendations are off in the profile, or once they have loaded since
    // they were last enabled.
    if (!SignedInUser::autoRecommend() || m_recommendLoaded) co_return;
    QPointer<ResultListController> self(this);
    const bool loaded = co_await _getRecommend();
    // Only a failed load returns false and leaves recommendLoaded unset, so the next call asks
    // again; a stale reply counts as loaded.
    if (self && loaded) self->setRecommendLoaded(true);
}

QCoro::Task<bool> ResultListController::_getRecommend() {
    // With a query, or while another mode's list shows, there is nothing to recommend, and the
    // call counts as done.
    if (!m_query.isEmpty() || !showsResults()) co_return true;
    // On page 1 the list is emptied and the flags are reset before the recommendations arrive.
    if (m_page == 1) startGeneration(true);
    setLoadingMore(true);
    const quint64 asked = m_generation;
    QPointer<ResultListController> self(this);
    QList<FileModel> rows;
    try {
        rows = co_await listProvider()->getRecommend(m_page);
    } catch (...) {
        if (self) self->failed(asked, std::current_exception());
        co_return false;
    }
    if (!self) co_return false;
    if (!self->isCurrent(asked)) co_return true;
    // If the setting was turned off while the request was out, the list is emptied instead of
    // filled.
    if (self->m_autoRecommend)
        self->m_results.append(rows);
    else
        self->startGeneration(true);
    self->setLoadingMore(false);
    co_return true;
}

QCoro::Task<> ResultListController::loadMore() {
    // One page at a time: end signals while a page is on its way ask nothing more.
    if (m_isSearching || m_isLoadingMore) co_return;
    // Example: with m_pagesize 3 and m_page 3 nothing more is asked; an empty query or another
    // mode's list also stops paging.
    if (m_page >= m_pagesize || m_query.isEmpty() || !showsResults()) co_return;
    // Raised before the delay, so search reads the next page number; it is undone below if the
    // query was emptied.
    ++m_page;
    setLoadingMore(true);
    const quint64 asked = m_generation;
    QPointer<ResultListController> self(this);
    // A new search or reset during the delay starts a new generation, and the check below then
    // drops this load.
    co_await QCoro::sleepFor(loadMoreDelay);
    if (!self || !self->isCurrent(asked)) co_return;
    if (self->m_query.isEmpty()) {
        // The query was emptied meanwhile: the page stays to be asked later.
        --self->m_page;
        self->setLoadingMore(false);
        co_return;
    }
    // Runs as a continuation: search keeps m_page and the generation and appends the rows.
    co_await self->search(self->m_query, true);
}

// Example: with maxExtent 2000, offsets from 1984 count as the end; repeated calls while a page is
// loading are stopped by loadMore's own checks.
void ResultListController::onScrolled(qreal offset, qreal maxExtent, qreal screenHeight) {
    // An empty list has no end to reach; emptying it for a new search moves the view too.
    if (!m_results.isEmpty() && offset >= maxExtent - endThreshold) Async::runDetached(loadMore());
    // The arrow shows once the list has scrolled more than one screen height.
    setArrowVisible(offset > screenHeight);
}

void ResultListController::onCardClick(int row) {
    // A row outside the list opens nothing.
    if (row < 0 || row >= m_results.count()) return;
    DetailBinding::open(m_results.at(row));
}

void ResultListController::openSearchInput() {
    Async::runDetached(searchInput());
}

QCoro::Task<> ResultListController::searchInput() {
    // Subclasses prepare first, and searchInputArgument is read only after that.
    beforeSearchInput();
    QPointer<ResultListController> self(this);
    const QVariant result =
        co_await Router::instance().pushForResult(searchInputRoute, searchInputArgument());
    if (!self) co_return;
    // Emitted on every close, including one without a result.
    emit self->searchInputClosed();
    // Left by its back arrow: the query and the list stay.
    if (!result.isValid()) co_return;
    // An empty text clears the query and loads recommendations instead of searching.
    const QString text = result.toString();
    self->setQuery(text);
    if (text.isEmpty())
        co_await self->tryGetRecommend();
    else
        co_await self->search(text);
}

void ResultListController::onBackToTop() {
    // Subclasses that return false from backToTopNeedsRows scroll and vibrate even with an empty
    // list.
    if (backToTopNeedsRows() && m_results.isEmpty()) return;
    emit scrollToTopRequested();
    Async::runDetached(VibrationUtils::doVibrate());
}

void ResultListController::openSettings() {
    Router::instance().replaceAll(settingsRoute);
}

void ResultListController::onProfileChanged() {
    // An event that leaves the setting as copied is ignored.
    if (SignedInUser::autoRecommend() == m_autoRecommend) return;
    m_autoRecommend = SignedInUser::autoRecommend();
    emit autoRecommendChanged();
    if (m_autoRecommend) {
        // Reset because tryGetRecommend skips once recommendations have loaded.
        setRecommendLoaded(false);
        recommend();
    } else {
        // Turned off: pending replies are dropped and the list is emptied.
        startGeneration(true);
    }
}

void ResultListController::startGeneration(bool clearRows) {
    // Every request holding the old number is stale from here on.
    ++m_generation;
    setLoadFailed(false);
    setSearching(false);
    setLoadingMore(false);
    // Without clearRows only the flags are cleared and pending replies dropped; the rows stay.
    if (!clearRows) return;
    m_results.clear();
    if (resetsArrow()) setArrowVisible(false);
}

void ResultListController::failed(quint64 generation, std::exception_ptr error) {
    // A reply nobody waits for any more changes nothing.
    if (!isCurrent(generation)) return;
    setLoadFailed(true);
    setSearching(false);
    setLoadingMore(false);
    // Only ReplyError and JsonReadError are caught; an exception of any other type propagates out
    // of failed.
    try {
        std::rethrow_exception(error);
    } catch (const ReplyError& e) {
        qCDebug(lcSearch) << "result list:" << e.what();
        e.notify();
    } catch (const JsonReadError& e) {
        qCDebug(lcSearch) << "result list: malformed reply:" << e.what();
        // A malformed reply reaches the user as a ReplyError with an empty Reply and the read
        // error's text.
        ReplyError(Reply{}, e.what()).notify();
    }
}

void ResultListController::refreshEmptyState() {
    // Priority: loading first, then failure, then recommendations off, and otherwise nothing
    // found. Example: a failed load shows SearchFailed while results show, and LoadFailed while
    // another mode's list shows.
    EmptyState state = EmptyState::NoResults;
    if (m_isSearching || m_isLoadingMore)
        state = EmptyState::Loading;
    else if (m_loadFailed)
        state = showsResults() ? EmptyState::SearchFailed : EmptyState::LoadFailed;
    else if (m_query.isEmpty() && showsResults() && !m_autoRecommend)
        state = EmptyState::RecommendOff;
    if (state == m_emptyState) return;
    m_emptyState = state;
    emit emptyStateChanged();
}

// Like the other setters, it emits only on a real change; the constructor's connection then
// re-runs refreshEmptyState.
void ResultListController::setSearching(bool searching) {
    if (m_isSearching == searching) return;
    m_isSearching = searching;
    emit isSearchingChanged();
}

void ResultListController::setLoadFailed(bool failed) {
    if (m_loadFailed == failed) return;
    // There is no signal for this flag, so the empty state is refreshed directly.
    m_loadFailed = failed;
    refreshEmptyState();
}

void ResultListController::setLoadingMore(bool loading) {
    if (m_isLoadingMore == loading) return;
    m_isLoadingMore = loading;
    emit isLoadingMoreChanged();
}

void ResultListController::setArrowVisible(bool visible) {
    if (m_arrowVisible == visible) return;
    m_arrowVisible = visible;
    emit arrowVisibleChanged();
}

void ResultListController::setRecommendLoaded(bool loaded) {
    if (m_recommendLoaded == loaded) return;
    m_recommendLoaded = loaded;
    emit recommendLoadedChanged();
}
