/*
 * Drives the home search page on top of ResultListController. It builds the search request from
 * the page's SearchScreenData options and switches between Common mode and the Hot, Favorite and
 * History lists. It also tracks the drawer and how many pages are shown, and turns two quick back
 * requests into a leave request. Mode lists are tied to the base's generation counter, so a reply
 * that arrives after the user has moved on is dropped. The update caption is read from
 * UpdateManager and re-announced whenever its version, progress or downloading state changes.
 */
#include "pages/SearchScreen/SearchScreenController.h"

#include "Core/Authentication/SignedInUser.h"
#include "Core/Locale/Messages.h"
#include "Core/Log/LogAreas.h"
#include "Core/Update/UpdateManager.h"
#include "common/utils/BuildSettings.h"
#include "pages/SearchScreen/SearchProvider.h"
#include "pages/SearchScreen/SearchScreenData/MaxContentSizeExtension.h"
#include "pages/SearchScreen/SearchScreenData/SortByExtension.h"
#include "toolkit/Async.h"
#include "toolkit/Router.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

#include <algorithm>

namespace {
const QString profileRoute = QStringLiteral("/profile");
}  // namespace

SearchScreenController::SearchScreenController(SearchProvider* provider)
    : m_provider(provider),
      m_userProfileData(UserProfileData::of(SignedInUser::profile())),
      m_lastBackPressed(QDateTime::currentDateTime().addSecs(-3)) {}

void SearchScreenController::onInit() {
    ResultListController::onInit();
    // Common mode has the menu button as its leading action and no back action.
    data()->setActions([this] { openDrawer(); }, nullptr);
    UpdateManager& update = UpdateManager::instance();
    for (auto changed : {&UpdateManager::versionChanged, &UpdateManager::downloadProgressChanged,
                         &UpdateManager::downloadingChanged})
        connect(&update, changed, this, &SearchScreenController::updateCaptionChanged);
}

ResultListProvider* SearchScreenController::listProvider() const {
    return m_provider;
}

QCoro::Task<Reply> SearchScreenController::requestSearch(QString text, int page) {
    const SearchScreenData& options = *data();
    // The size filter gives its minimum first. Example: Over_1GB gives {1073741824, 0}, so maxSize
    // is bounds.at(1) = 0 (no bound) and minSize is bounds.at(0).
    const QList<qint64> bounds = MaxContentSizeExtension::toIntLst(options.totalSize());
    return m_provider->search(text, page, options.days(), bounds.at(1), bounds.at(0),
                              SortByExtension::toShortString(options.sortBy()));
}

bool SearchScreenController::showsResults() const {
    return data()->mode() == SearchMode::Common;
}

QVariant SearchScreenController::searchInputArgument() const {
    return query();
}

void SearchScreenController::beforeSearchInput() {
    if (data()->mode() != SearchMode::Common) backToCommon();
}

void SearchScreenController::onProfileChanged() {
    ResultListController::onProfileChanged();
    const UserProfileData header = UserProfileData::of(SignedInUser::profile());
    // Views bound to userProfileData are notified only when the header really differs, not on
    // every profile event.
    if (header == m_userProfileData) return;
    m_userProfileData = header;
    emit userProfileDataChanged();
}

bool SearchScreenController::onBackRequested() {
    // Order matters: a non-Common mode is left first, then an open drawer closes, and only then
    // does a press count toward leaving.
    if (data()->mode() != SearchMode::Common) {
        backToCommon();
        return true;
    }
    if (m_drawerOpen) {
        closeDrawer();
        return true;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // Example: presses at t and at t+1500 ms leave the application. A press at t+2500 ms only
    // moves the mark, so another press within 2 s of it is needed.
    if (m_lastBackPressed.msecsTo(now) <= exitWindowMs)
        emit leaveRequested();
    else
        m_lastBackPressed = now;
    return true;
}

void SearchScreenController::setDrawerOpen(bool open) {
    if (m_drawerOpen == open) return;
    m_drawerOpen = open;
    emit drawerOpenChanged();
}

void SearchScreenController::setPageShown(bool shown) {
    // Clamped at zero so an extra hide cannot make the count negative. Because a new page
    // registers before the old one goes, the count stays above zero during a swap.
    m_pagesShown = qMax(0, m_pagesShown + (shown ? 1 : -1));
    if (!shown) setDrawerOpen(false);
}

void SearchScreenController::openDrawer() {
    // With no page shown there is nowhere to open the drawer, so the request is only logged.
    if (m_pagesShown == 0) {
        qCDebug(lcSearch) << "scafoldKey.currentState is null";
        return;
    }
    emit drawerRequested(true);
}

void SearchScreenController::closeDrawer() {
    if (m_pagesShown == 0) {
        qCDebug(lcSearch) << "scafoldKey.currentState is null";
        return;
    }
    emit drawerRequested(false);
}

void SearchScreenController::enterMode(SearchMode mode) {
    closeDrawer();
    // Switches the bars to a back arrow that returns to Common mode and removes the menu button;
    // the list itself is filled by loadMode.
    SearchScreenData* options = data();
    options->setMode(mode);
    options->setShowCommon(false);
    options->setActions(nullptr, [this] { backToCommon(); });
    // The rows stay until the new list arrives; replies to earlier asks are dropped.
    startGeneration(false);
}

void SearchScreenController::onHotPress(int days) {
    enterMode(SearchMode::Hot);
    Async::runDetached(loadMode(SearchMode::Hot, m_provider->getHot(days)));
}

void SearchScreenController::onFavoritePress() {
    enterMode(SearchMode::Favorite);
    Async::runDetached(loadMode(SearchMode::Favorite, m_provider->getFavorite()));
}

void SearchScreenController::onHistoryPress() {
    enterMode(SearchMode::History);
    Async::runDetached(loadMode(SearchMode::History, m_provider->getHistory()));
}

QCoro::Task<> SearchScreenController::loadMode(SearchMode mode,
                                               QCoro::Task<QList<FileModel>> request) {
    // The generation is read before awaiting so the reply can be matched to the ask that started
    // it.
    const quint64 asked = generation();
    // The controller may be destroyed while the request is in flight; the QPointer turns null in
    // that case.
    QPointer<SearchScreenController> self(this);
    QList<FileModel> rows;
    try {
        rows = co_await std::move(request);
    } catch (...) {
        // The error goes to failed with this ask's generation; nothing is reported if the
        // controller is gone.
        if (self) self->failed(asked, std::current_exception());
        co_return;
    }
    // The rows are dropped if the controller is gone, a newer ask has started, or the user has
    // left this mode, e.g. pressed History while the hot list was loading.
    if (!self || !self->isCurrent(asked) || self->data()->mode() != mode) co_return;
    // The service lists the history oldest first; the newest is shown first.
    if (mode == SearchMode::History) std::reverse(rows.begin(), rows.end());
    // The old rows are cleared only now, right before the new ones are appended.
    self->startGeneration(true);
    self->results()->append(rows);
}

void SearchScreenController::backToCommon() {
    // A new generation makes any mode list still loading fail its check in loadMode, so it cannot
    // land in Common mode.
    startGeneration(true);
    SearchScreenData* options = data();
    options->setMode(SearchMode::Common);
    options->setShowCommon(true);
    options->setActions([this] { openDrawer(); }, nullptr);
}

void SearchScreenController::researchWithOptions() {
    // Searches the current query again with the options just set.
    searchText(query());
}

void SearchScreenController::chooseSortBy(Constants::SortBy sortBy) {
    data()->setSortBy(sortBy);
    researchWithOptions();
}

void SearchScreenController::choosePublishTime(Constants::PublishTime publishTime) {
    data()->setPublishTime(publishTime);
    researchWithOptions();
}

void SearchScreenController::chooseTotalSize(Constants::TotalSize totalSize) {
    data()->setTotalSize(totalSize);
    researchWithOptions();
}

void SearchScreenController::onProfilePress() {
    Router::instance().push(profileRoute);
}

void SearchScreenController::onJoinTelegramPress() {
    QDesktopServices::openUrl(QUrl(BuildSettings::communityUrl()));
}

void SearchScreenController::onDownloadUpdateTap() {
    UpdateManager& update = UpdateManager::instance();
    // No upgrade id means nothing is downloading, so a tap runs the check. A download at exactly
    // 1.0 progress starts the install. A tap mid-download does nothing.
    if (!update.upgradeId())
        Async::runDetached(update.checkUpdateTask());
    else if (update.downloadProgress() == 1.0)
        update.startInstall();
}

QString SearchScreenController::updateCaption() const {
    const UpdateManager& update = UpdateManager::instance();
    return getDownloadStr(update.upgradeId().has_value(), update.downloadProgress(),
                          update.latestVersion());
}

QString SearchScreenController::getDownloadStr(bool downloading, double progress,
                                               const QString& latest) {
    if (!downloading) return Messages::translate(QStringLiteral("下载更新")) + "  " + latest;
    if (progress == 1.0) return Messages::translate(QStringLiteral("安装更新"));
    // Example: progress 0.4567 fills the placeholder with "45.67".
    return Messages::translateWithArgs(QStringLiteral("下载中(%s%)"),
                                       {QString::number(progress * 100, 'f', 2)});
}
