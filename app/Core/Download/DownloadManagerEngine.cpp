/*
 * Starts the engine, points the API client at it and reads its configuration, filling any empty
 * fields with defaults. _initLibdlengine runs loadStartConfig, then the engine start (only while
 * no port is known), api::init, the query for a set-aside engine store and loadDownloaderConfig,
 * in that order. applyConfig, setDownloadTasks and trackerUpdate write changes to the engine and
 * replace the local copy only after the engine accepts them. m_configLoaded turns true only after
 * a read or write of the engine's configuration succeeds. handBackToFreshEngine consumes the
 * recorded set-aside path, re-creates engine tasks for listed tasks the engine lost, then
 * refreshes and stores them from a watcher snapshot.
 */
#include "Core/Download/DownloadManager.h"

#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/LibDlengine/LibDlengineBoot/LibdlengineBoot.h"
#include "Core/Download/LibDlengine/api/ResultException.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Download/Recovery/EngineHandback.h"
#include "Core/Download/Tracker/TrackerSubscription.h"
#include "Core/Download/Watch/TaskSnapshot.h"
#include "Core/Locale/Messages.h"
#include "Core/Log/LogAreas.h"
#include "Core/Log/LogManager.h"
#include "toolkit/Notifier.h"

#include <QDebug>
#include <QStandardPaths>

#include <utility>

// The engine's set-up: its start, its configuration, the tracker lists, and the hand-back of the
// listed tasks to an engine that started with a fresh store.

// What the client works with while the engine's configuration is unknown: the database load
// and the operations count on a non-zero limit.
api::DownloaderConfig DownloadManager::fallbackConfig() {
    api::DownloaderConfig config;
    // With one slot, at most one task downloads at a time while the fallback is in force.
    config.maxRunning = 1;
    return config;
}

void DownloadManager::loadStartConfig() {
    // One token per run: the engine answers no request without it.
    static const QString token = StartConfig::newApiToken();
    m_startConfig.network = QStringLiteral("tcp");
    // Port 0 in the address; the real port is taken from what start returns.
    m_startConfig.address = QStringLiteral("127.0.0.1:0");
    m_startConfig.apiToken = token;
}

QCoro::Task<> DownloadManager::_initLibdlengine() {
    loadStartConfig();
    // A port already known means the engine was started before, so it is not started again.
    if (m_enginePort == 0) {
        m_enginePort = co_await LibdlengineBoot::instance().start(m_startConfig);
        emit enginePortChanged();
    }
    const QString host = m_startConfig.address.section(QLatin1Char(':'), 0, 0);
    api::init(host + QLatin1Char(':') + QString::number(m_enginePort), m_startConfig.apiToken);
    emit engineAvailableChanged();
    try {
        // A failed query is only logged: the previous path is kept and the configuration still
        // loads.
        m_engineStoreSetAside = co_await api::setAsideStore();
    } catch (const std::exception& e) {
        LogManager::logger().e(QStringLiteral("engine store state unknown: ") +
                               api::ResultException::describe(e));
    }
    co_await loadDownloaderConfig();
}

QCoro::Task<> DownloadManager::loadDownloaderConfig() {
    try {
        m_downloaderConfig = co_await api::getConfig();
        // The flag is set only after getConfig has returned a value.
        m_configLoaded = true;
    } catch (const std::exception& e) {
        // The reply may hold the proxy password: only the reader's own message is logged.
        LogManager::logger().e(QStringLiteral("load downloader config fail ") +
                               api::ResultException::describe(e));
        // A failed read replaces whatever configuration was held, and the flag stays as it was.
        m_downloaderConfig = fallbackConfig();
    }
    // The defaults apply whether the values came from the engine or from the fallback.
    _initDownloaderConfig();
    emit downloaderConfigChanged();
}

void DownloadManager::_initDownloaderConfig() {
    api::DownloaderConfig& config = m_downloaderConfig;
    // Each default fills only an empty field, so values the engine sent are kept.
    if (config.extra.themeMode.isEmpty()) config.extra.themeMode = QStringLiteral("dark");
    if (config.extra.bt.trackerSubscribeUrls.isEmpty())
        config.extra.bt.trackerSubscribeUrls = TrackerSubscription::defaultSubscribeUrls();
    if (config.proxy.scheme.isEmpty()) config.proxy.scheme = QStringLiteral("http");
    if (config.downloadDir.isEmpty()) {
        const QString downloads =
            QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // "./" is used when the platform reports no downloads folder.
        config.downloadDir = downloads.isEmpty() ? QStringLiteral("./") : downloads;
    }
}

QCoro::Task<> DownloadManager::trackerUpdate() {
    try {
        // The lists are fetched from the subscribed URLs as they are when the update starts.
        const auto lines = co_await TrackerSubscription::fetchSubscribed(
            m_downloaderConfig.extra.bt.trackerSubscribeUrls);
        // Applied to the configuration as it is now, which may have changed meanwhile.
        api::DownloaderConfig config = m_downloaderConfig;
        // When apply reports no change, nothing is written to the engine.
        if (!TrackerSubscription::apply(config, lines, QDateTime::currentDateTime())) co_return;
        // A refusal throws here and is logged below at debug level only, leaving the configuration
        // unchanged.
        co_await applyConfig(config);
    } catch (const std::exception& e) {
        qCDebug(lcDownloads).noquote()
            << "tracker update fail :" << api::ResultException::describe(e);
    }
}

void DownloadManager::setDownloaderConfig(const api::DownloaderConfig& config) {
    // An equal configuration emits no change signal.
    if (config == m_downloaderConfig) return;
    m_downloaderConfig = config;
    emit downloaderConfigChanged();
}

QCoro::Task<> DownloadManager::saveConfig() {
    co_await api::putConfig(m_downloaderConfig);
    // The flag is set only after the engine has taken the write, which lets later tracker updates
    // write too.
    m_configLoaded = true;
}

QCoro::Task<> DownloadManager::applyConfig(api::DownloaderConfig config) {
    // A refusal throws before setDownloaderConfig, so the local copy keeps its old value.
    co_await api::putConfig(config);
    m_configLoaded = true;
    setDownloaderConfig(config);
}

QCoro::Task<> DownloadManager::setDownloadTasks(qint64 count) {
    // A copy is edited, so maxRunning changes locally only after applyConfig succeeds.
    api::DownloaderConfig config = m_downloaderConfig;
    config.maxRunning = count;
    co_await applyConfig(std::move(config));
}

QCoro::Task<QString> DownloadManager::getDefaultDownloadPath() {
    if (!m_downloaderConfig.downloadDir.isEmpty()) co_return m_downloaderConfig.downloadDir;
    // With no folder configured, the result is the documents folder plus "/downloads".
    co_return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
        QStringLiteral("/downloads");
}

QCoro::Task<> DownloadManager::handBackToFreshEngine(
    QList<std::pair<QPointer<DownloadTask>, DownloadStatus>> stored) {
    // Clearing the path as it is read means a second hand-back finds it empty.
    const QString kept = std::exchange(m_engineStoreSetAside, QString());
    LogManager::logger().e(QStringLiteral("engine store unusable, moved to ") + kept);
    QList<QPointer<DownloadTask>> lost;
    qsizetype back = 0;
    for (const auto& [task, status] : stored) {
        // Tasks already destroyed, and those EngineHandback says the engine still has, are
        // skipped.
        if (!task || !EngineHandback::lost(*task, status)) continue;
        lost.append(task);
        // lost holds every attempt, while back counts only successful ones and feeds the notice's
        // number.
        if (co_await EngineHandback::bringBack(task, status)) ++back;
    }
    Notifier::instance().show(
        Messages::translate(QStringLiteral("提示")),
        Messages::translateWithArgs(
            QStringLiteral(
                "下载引擎的记录文件无法使用，已另存为 %s；已把 %s 个任务重新交给下载引擎"),
            {kept, QString::number(back)}));
    std::shared_ptr<const TaskSnapshot> snapshot;
    try {
        // If the snapshot fails, the notice has already been shown, the tasks keep their states
        // and tasksStored is not emitted.
        snapshot = co_await m_watcher.snapshot();
    } catch (const std::exception& e) {
        LogManager::logger().e(QStringLiteral("task list after the hand-back failed: ") +
                               api::ResultException::describe(e));
        co_return;
    }
    for (const QPointer<DownloadTask>& task : lost) {
        // A task may have been discarded while an earlier await was suspended.
        if (!task || task->retired()) continue;
        task->applySnapshot(*snapshot);
        // Only a task that has an engine task and wants following is watched again.
        if (task->haveTaskInBackend() && task->wantsFollowing()) m_watcher.follow(task);
        co_await saveTaskState(task);
    }
    // One signal follows after all the lost tasks have been stored.
    emit tasksStored();
}
