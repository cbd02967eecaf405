/*
 * Creates the process-wide manager and runs its one-time start-up and its shutdown. init registers
 * event handlers, starts the engine, fills in a download folder if needed, opens the task table
 * and may start a tracker update in the background. An engine failure is logged and announced once
 * rather than stopping the start-up. shutdown stops following tasks and waits for the table's
 * queued writes. It then stops the engine on a detached thread and waits for it at most
 * engineStopLimit.
 */
#include "Core/Download/DownloadManager.h"

#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/LibDlengine/LibDlengineBoot/LibdlengineBoot.h"
#include "Core/Download/LibDlengine/api/ResultException.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Download/Tracker/TrackerSubscription.h"
#include "Core/Locale/Messages.h"
#include "Core/Log/LogAreas.h"
#include "Core/Log/LogManager.h"
#include "common/Event/EventManager.h"
#include "common/Event/Events.h"
#include "toolkit/Async.h"
#include "toolkit/Notifier.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QPromise>
#include <QQmlEngine>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <chrono>
#include <thread>

// The manager's life: made once, started, stopped.

namespace {
// This limits only how long shutdown waits; the stop thread itself keeps running past it.
constexpr auto engineStopLimit = std::chrono::seconds(10);
}  // namespace

DownloadManager& DownloadManager::instance() {
    // Allocated on the first call and never deleted, so no destructor runs at exit.
    static DownloadManager* manager = new DownloadManager;
    return *manager;
}

DownloadManager* DownloadManager::create(QQmlEngine*, QJSEngine*) {
    // QML receives the same object on every create and must never delete it.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

DownloadManager::DownloadManager() : m_downloaderConfig(fallbackConfig()) {}

bool DownloadManager::engineAvailable() const {
    return api::engineApiReady();
}

QCoro::Task<> DownloadManager::init() {
    // The flag is set before the first co_await, so a second call made while the first is
    // suspended returns at once.
    if (m_initStarted) co_return;
    m_initStarted = true;
    registerEvents();
    m_apiProvider.onInit();
    try {
        co_await _initLibdlengine();
    } catch (const std::exception& e) {
        LogManager::logger().e(QStringLiteral("libdlengine start fail ") +
                               api::ResultException::describe(e));
        showUnavailable();
    }
    // The folder can still be empty here, for instance when the engine start threw before
    // loadDownloaderConfig filled it in; the default path then applies.
    if (m_downloaderConfig.downloadDir.isEmpty()) {
        m_downloaderConfig.downloadDir = co_await getDefaultDownloadPath();
        emit downloaderConfigChanged();
    }
    co_await initDatabase();
    // In the background: the lists may take long to fetch, and start-up does not wait.
    if (m_configLoaded &&
        TrackerSubscription::isDue(m_downloaderConfig.extra.bt, QDateTime::currentDateTime()))
        Async::runDetached(trackerUpdate());
}

void DownloadManager::registerEvents() {
    EventManager& events = EventManager::instance();
    events.on<LogInEvent>(this, [] {});
    events.on<LogOutEvent>(this, [] {});
    events.on<DownloadTaskSaveDirDeletedEvent>(
        this, [this] { Async::runDetached(onDownloadTaskSaveDirDeleted()); });
}

void DownloadManager::discard(DownloadTask* task) {
    // The task is retired first, so it does nothing more between now and its deletion by the event
    // loop.
    task->retire();
    // Later: an operation of the task may be on the stack; each checks it still exists.
    task->deleteLater();
}

void DownloadManager::showStoreFailure(const QString& failure) {
    LogManager::logger().e(QStringLiteral("task table: ") + failure);
    // Every failure is logged, but the notice appears only once per run.
    if (m_storeFailureShown) return;
    m_storeFailureShown = true;
    Notifier::instance().show(
        Messages::translate(QStringLiteral("提示")),
        Messages::translate(QStringLiteral("任务列表无法保存，本次的更改可能会丢失")));
}

void DownloadManager::showUnavailable() {
    if (m_unavailableShown) return;
    m_unavailableShown = true;
    Notifier::instance().show(Messages::translate(QStringLiteral("提示")),
                              Messages::translate(QStringLiteral("下载功能暂不可用")));
}

QCoro::Task<> DownloadManager::shutdown() {
    // Following stops first; then every write queued so far reaches the file before the engine is
    // stopped.
    m_watcher.unfollowAll();
    co_await flushDatabase();
    const auto library = LibdlengineBoot::instance().library();
    // With no library loaded there is no engine to stop.
    if (!library) co_return;
    // A detached thread: an engine that hangs in Stop must not hold the process at exit.
    QPromise<void> promise;
    QFuture<void> stopped = promise.future();
    // The promise moves into the thread while the future stays here, which lets the coroutine wait
    // with a limit.
    std::thread([library, promise = std::move(promise)]() mutable {
        promise.start();
        try {
            library->stop();
        } catch (const std::exception& e) {
            qCWarning(lcEngine).noquote() << "libdlengine stop fail" << e.what();
        }
        promise.finish();
    }).detach();
    QFutureWatcher<void> watcher;
    watcher.setFuture(stopped);
    // An already finished stop is checked directly and costs no wait.
    if (!stopped.isFinished()) {
        const auto finished =
            co_await qCoro(&watcher, &QFutureWatcher<void>::finished, engineStopLimit);
        // On timeout shutdown returns anyway and leaves the detached thread running.
        if (!finished) LogManager::logger().e(QStringLiteral("libdlengine stop fail timeout"));
    }
}
