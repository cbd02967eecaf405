/*
 * Runs the server data-time page. On init it takes the server list, either copied from the
 * administrator controller or read from the asset file. It gives the provider that list as its
 * trusted servers and preselects the first server. choose() starts a chain of two steps. It
 * fetches the server's latest data time, then asks BackendManager for the local records later than
 * that time. m_choice is a generation counter: each coroutine captures it and drops its result
 * once a newer choice was made. startSync() uploads the counted records one at a time and counts
 * the ones accepted.
 */
#include "pages/Backend/SyncLocalDataScreen/SyncLocalDataController.h"

#include "Core/Backend/BackendError.h"
#include "Core/Backend/BackendManager.h"
#include "Core/Backend/Envelope.h"
#include "Core/Backend/JsonInteger.h"
#include "Core/Locale/Messages.h"
#include "pages/Backend/SyncLocalDataScreen/SyncLocalDataProvider.h"
#include "pages/BackendScreen/BackendController.h"
#include "toolkit/Async.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"

#include <QDateTime>
#include <QJsonObject>

#include <chrono>

namespace {
// The timeout is handed to the provider in onInit, before any request of the page is made.
constexpr std::chrono::seconds syncTimeout{30};
const QString timePattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString hintTitle = QStringLiteral("提示");
const QString nothingToSync = QStringLiteral("没有需要同步的数据");

// Collects each server's URL in list order. These become the provider's trusted servers, so only
// listed URLs can pass mayCarryToken.
QStringList urlsOf(const ServerListModel& servers) {
    QStringList urls;
    for (const auto& server : servers.servers()) urls << server.url;
    return urls;
}
}  // namespace

SyncLocalDataController::SyncLocalDataController(SyncLocalDataProvider* provider,
                                                 BackendController* admin)
    : m_provider(provider), m_admin(admin) {}

void SyncLocalDataController::onInit() {
    // When an administrator controller is present its list is copied. Otherwise the asset file is
    // read here.
    if (m_admin)
        m_servers.assign(m_admin->servers()->servers());
    else
        m_servers.load();
    // The whole list is trusted, not just the preselected server, so a later choose() of any
    // listed URL keeps its token rights.
    m_provider->setTrustedServers(urlsOf(m_servers));
    m_provider->setTimeout(syncTimeout);
    // With an empty list nothing is selected and no base URL is set. No fetch starts in onInit
    // either way: counts appear only after choose().
    if (m_servers.rowCount() == 0) return;
    // The preselected server is the one the client talks to until another is chosen.
    m_selectedURL = m_servers.servers().first().url;
    m_provider->setBaseUrl(m_selectedURL);
    emit selectedURLChanged();
}

bool SyncLocalDataController::hasResourceStore() const {
    return BackendManager::instance().hasResourceStore();
}

void SyncLocalDataController::choose(const QString& url) {
    // Bumping the generation first makes any reply still under way for an earlier choice discard
    // its result. Choosing the same URL again still fetches again.
    ++m_choice;
    if (m_selectedURL != url) {
        m_selectedURL = url;
        emit selectedURLChanged();
    }
    m_provider->setBaseUrl(url);
    setTargetTimeText({});
    // The counts belong to the server they were made for: none until this one's come back.
    m_latestDataTime = 0;
    m_results.clear();
    m_aheadCount = 0;
    m_syncedCount = 0;
    emit countsChanged();
    // Runs detached, so the result arrives only through targetTimeTextChanged and countsChanged.
    Async::runDetached(getTargetServerLatestData());
}

void SyncLocalDataController::startSyncNow() {
    Async::runDetached(startSync());
}

void SyncLocalDataController::goBack() const {
    Router::instance().back();
}

QCoro::Task<> SyncLocalDataController::getTargetServerLatestData() {
    // self catches the controller being deleted during the wait. choice is this call's generation,
    // compared after the await.
    QPointer<SyncLocalDataController> self(this);
    const quint64 choice = m_choice;
    try {
        const Reply reply = co_await m_provider->getTargetServerLatestData();
        // An older choice's reply is dropped: the last choice wins.
        if (!self || choice != m_choice || reply.status != 200) co_return;
        // Reads data.latest_data_time, which JsonInteger::require demands as an integer, as
        // seconds since the epoch.
        const qint64 latest = JsonInteger::require(reply.object()
                                                       ->value(QLatin1String("data"))
                                                       .toObject()
                                                       .value(QLatin1String("latest_data_time")));
        m_latestDataTime = latest;
        // The time is shown in local time with timePattern. m_latestDataTime is stored first so
        // that getLocalDataCount below uses it.
        setTargetTimeText(QDateTime::fromSecsSinceEpoch(latest).toString(timePattern));
    } catch (const BackendError& error) {
        if (self && choice == m_choice) Envelope::notify(error);
        co_return;
    }
    // The local count runs only after a 200 reply whose time was read. An exception, a non-200
    // status or a superseded choice returns before it.
    co_await getLocalDataCount();
}

QCoro::Task<> SyncLocalDataController::getLocalDataCount() {
    QPointer<SyncLocalDataController> self(this);
    const quint64 choice = m_choice;
    try {
        QList<ResourceRecord> rows =
            co_await BackendManager::instance().getTorrentLaterThan(m_latestDataTime);
        if (!self || choice != m_choice) co_return;
        m_results = std::move(rows);
        // aheadCount is the size of the new batch. syncedCount restarts at 0 because nothing of
        // this batch has been sent yet.
        m_aheadCount = m_results.size();
        m_syncedCount = 0;
        emit countsChanged();
    } catch (const BackendError& error) {
        if (self && choice == m_choice) Envelope::notify(error);
    }
}

QCoro::Task<> SyncLocalDataController::startSync() {
    // A second press while a sync runs does nothing.
    if (m_syncing) co_return;
    if (m_results.isEmpty()) {
        Notifier::instance().show(Messages::translate(hintTitle), nothingToSync);
        co_return;
    }
    QPointer<SyncLocalDataController> self(this);
    const quint64 choice = m_choice;
    // The loop walks a copy of the results. A choose() during the sync clears m_results but leaves
    // the records being sent unchanged.
    const QList<ResourceRecord> records = m_results;
    setSyncing(true);
    m_syncedCount = 0;
    emit countsChanged();
    for (const ResourceRecord& record : records) {
        Reply reply;
        try {
            reply = co_await m_provider->addNewTorrent(record);
        } catch (const BackendError& error) {
            Envelope::notify(error);
            break;
        }
        // A refusal has shown the service's message; another choice ends this server's sync.
        if (!self || choice != m_choice || reply.status != 200) break;
        // Only accepted records are counted. With three records and the second refused,
        // syncedCount ends at 1.
        ++m_syncedCount;
        emit countsChanged();
    }
    // setSyncing is skipped when the controller is gone, since there is nothing left to update.
    if (self) setSyncing(false);
}

void SyncLocalDataController::setTargetTimeText(const QString& text) {
    // Emits only on a real change, so repeated clears in choose() stay silent.
    if (m_targetTimeText == text) return;
    m_targetTimeText = text;
    emit targetTimeTextChanged();
}

void SyncLocalDataController::setSyncing(bool syncing) {
    if (m_syncing == syncing) return;
    m_syncing = syncing;
    emit syncingChanged();
}
