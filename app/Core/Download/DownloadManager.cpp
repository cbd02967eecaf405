#include "Core/Download/DownloadManager.h"

#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/DownloadTask/InfoHash.h"
#include "Core/Download/LibDlengine/LibDlengineBoot/LibdlengineBoot.h"
#include "Core/Download/LibDlengine/api/ResultException.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Download/Recovery/EngineHandback.h"
#include "Core/Download/SavePath.h"
#include "Core/Download/Tracker/TrackerSubscription.h"
#include "Core/Download/Watch/TaskSnapshot.h"
#include "Core/Locale/Messages.h"
#include "Core/Log/LogManager.h"
#include "common/Event/EventManager.h"
#include "common/Event/Events.h"
#include "toolkit/Async.h"
#include "toolkit/Notifier.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QQmlEngine>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {
constexpr auto engineStopLimit = std::chrono::seconds(10);

QString what(const std::exception& e) {
    return api::ResultException::describe(e);
}

// A task as the engine keeps it, for a task table that had to be made anew.
DownloadTask::Init recoveredInit(const api::Task& engineTask) {
    DownloadTask::Init init;
    init.createAt = engineTask.createdAt;
    const api::Options& opts = engineTask.meta.opts;
    init.name = opts.name.isEmpty() && engineTask.meta.res ? engineTask.meta.res->name : opts.name;
    init.savepath = SavePath::join(opts.path, init.name);
    const QString key = TaskSnapshot::keyOf(engineTask);
    const QString& link = engineTask.meta.req.url;
    if (!InfoHash::isHex40(key))
        init.url = link;
    else
        init.magnet = link.startsWith(QLatin1String("magnet:"), Qt::CaseInsensitive)
                          ? link
                          : InfoHash::magnetOf(key);
    // A finished one was reported when it finished.
    init.status =
        engineTask.status == api::Status::done ? DownloadStatus::Completed : DownloadStatus::Paused;
    return init;
}

TaskRow rowOf(const DownloadTask& task) {
    TaskRow row;
    row.name = task.name();
    row.infohash = task.taskKey();
    row.url = task.url();
    row.savepath = task.savepath();
    row.createAt = task.createAt().toMSecsSinceEpoch();
    row.status = downloadStatusText(task.status());
    row.source = sourceText(task.source());
    return row;
}

// Whether a store would change the stored row (a store writes only these columns).
bool differs(const TaskRow& now, const TaskRow& stored) {
    return now.name != stored.name || now.status != stored.status ||
           now.savepath != stored.savepath;
}

// What the client works with while the engine's configuration is unknown: the database load
// and the operations count on a non-zero limit.
api::DownloaderConfig fallbackConfig() {
    api::DownloaderConfig config;
    config.maxRunning = 1;
    return config;
}

// The folder part of a URL task's save path: the URL's file name, else its host.
QString urlSaveName(const QString& url) {
    const QUrl parsed(url);
    const QString file = parsed.fileName();
    return file.isEmpty() ? parsed.host() : file;
}
}  // namespace

DownloadManager& DownloadManager::instance() {
    static DownloadManager* manager = new DownloadManager;
    return *manager;
}

DownloadManager* DownloadManager::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

DownloadManager::DownloadManager() : m_downloaderConfig(fallbackConfig()) {}

bool DownloadManager::engineAvailable() const {
    return api::engineApiReady();
}

QCoro::Task<> DownloadManager::init() {
    if (m_initStarted) co_return;
    m_initStarted = true;
    registerEvents();
    m_apiProvider.onInit();
    try {
        co_await _initLibdlengine();
    } catch (const std::exception& e) {
        LogManager::logger().e(QStringLiteral("libdlengine start fail ") + what(e));
        showUnavailable();
    }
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

void DownloadManager::loadStartConfig() {
    // One token per run: the engine answers no request without it.
    static const QString token = StartConfig::newApiToken();
    m_startConfig.network = QStringLiteral("tcp");
    m_startConfig.address = QStringLiteral("127.0.0.1:0");
    m_startConfig.apiToken = token;
}

QCoro::Task<> DownloadManager::_initLibdlengine() {
    loadStartConfig();
    if (m_enginePort == 0) {
        m_enginePort = co_await LibdlengineBoot::instance().start(m_startConfig);
        emit enginePortChanged();
    }
    const QString host = m_startConfig.address.section(QLatin1Char(':'), 0, 0);
    api::init(host + QLatin1Char(':') + QString::number(m_enginePort), m_startConfig.apiToken);
    emit engineAvailableChanged();
    try {
        m_engineStoreSetAside = co_await api::setAsideStore();
    } catch (const std::exception& e) {
        LogManager::logger().e(QStringLiteral("engine store state unknown: ") + what(e));
    }
    co_await loadDownloaderConfig();
}

QCoro::Task<> DownloadManager::loadDownloaderConfig() {
    try {
        m_downloaderConfig = co_await api::getConfig();
        m_configLoaded = true;
    } catch (const std::exception& e) {
        // The reply may hold the proxy password: only the reader's own message is logged.
        LogManager::logger().e(QStringLiteral("load downloader config fail ") + what(e));
        m_downloaderConfig = fallbackConfig();
    }
    _initDownloaderConfig();
    emit downloaderConfigChanged();
}

void DownloadManager::_initDownloaderConfig() {
    api::DownloaderConfig& config = m_downloaderConfig;
    if (config.extra.themeMode.isEmpty()) config.extra.themeMode = QStringLiteral("dark");
    if (config.extra.bt.trackerSubscribeUrls.isEmpty())
        config.extra.bt.trackerSubscribeUrls = TrackerSubscription::defaultSubscribeUrls();
    if (config.proxy.scheme.isEmpty()) config.proxy.scheme = QStringLiteral("http");
    if (config.downloadDir.isEmpty()) {
        const QString downloads =
            QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        config.downloadDir = downloads.isEmpty() ? QStringLiteral("./") : downloads;
    }
}

QCoro::Task<> DownloadManager::trackerUpdate() {
    try {
        const auto lines = co_await TrackerSubscription::fetchSubscribed(
            m_downloaderConfig.extra.bt.trackerSubscribeUrls);
        // Applied to the configuration as it is now, which may have changed meanwhile.
        api::DownloaderConfig config = m_downloaderConfig;
        if (!TrackerSubscription::apply(config, lines, QDateTime::currentDateTime())) co_return;
        co_await applyConfig(config);
    } catch (const std::exception& e) {
        qDebug().noquote() << "tracker update fail :" << what(e);
    }
}

void DownloadManager::setDownloaderConfig(const api::DownloaderConfig& config) {
    if (config == m_downloaderConfig) return;
    m_downloaderConfig = config;
    emit downloaderConfigChanged();
}

QCoro::Task<> DownloadManager::saveConfig() {
    co_await api::putConfig(m_downloaderConfig);
    m_configLoaded = true;
}

QCoro::Task<> DownloadManager::applyConfig(api::DownloaderConfig config) {
    co_await api::putConfig(config);
    m_configLoaded = true;
    setDownloaderConfig(config);
}

QCoro::Task<> DownloadManager::setDownloadTasks(qint64 count) {
    api::DownloaderConfig config = m_downloaderConfig;
    config.maxRunning = count;
    co_await applyConfig(std::move(config));
}

QCoro::Task<QString> DownloadManager::getDefaultDownloadPath() {
    if (!m_downloaderConfig.downloadDir.isEmpty()) co_return m_downloaderConfig.downloadDir;
    co_return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
        QStringLiteral("/downloads");
}

void DownloadManager::discard(DownloadTask* task) {
    task->retire();
    // Later: an operation of the task may be on the stack; each checks it still exists.
    task->deleteLater();
}

void DownloadManager::showStoreFailure(const QString& failure) {
    LogManager::logger().e(QStringLiteral("task table: ") + failure);
    if (m_storeFailureShown) return;
    m_storeFailureShown = true;
    Notifier::instance().show(
        Messages::translate(QStringLiteral("提示")),
        Messages::translate(QStringLiteral("任务列表无法保存，本次的更改可能会丢失")));
}

void DownloadManager::showOpenReport(const TaskDatabase::OpenReport& report, qsizetype recovered) {
    switch (report.condition) {
        case TaskDatabase::Condition::setAside:
            LogManager::logger().e(QStringLiteral("task table unusable, moved to ") +
                                   report.setAsidePath);
            Notifier::instance().show(
                Messages::translate(QStringLiteral("提示")),
                Messages::translateWithArgs(
                    QStringLiteral("任务列表文件无法使用，已另存为 %s；已从下载引擎恢复 %s 个任务"),
                    {report.setAsidePath, QString::number(recovered)}));
            break;
        case TaskDatabase::Condition::newer:
            // Every write fails from here on; this notice says so once for all of them.
            m_storeFailureShown = true;
            Notifier::instance().show(Messages::translate(QStringLiteral("提示")),
                                      Messages::translate(QStringLiteral(
                                          "任务列表文件来自较新的版本，本次的更改不会保存")));
            break;
        case TaskDatabase::Condition::usable:
        case TaskDatabase::Condition::created:
            break;
    }
}

QCoro::Task<> DownloadManager::handBackToFreshEngine(
    QList<std::pair<QPointer<DownloadTask>, DownloadStatus>> stored) {
    const QString kept = std::exchange(m_engineStoreSetAside, QString());
    LogManager::logger().e(QStringLiteral("engine store unusable, moved to ") + kept);
    QList<QPointer<DownloadTask>> lost;
    qsizetype back = 0;
    for (const auto& [task, status] : stored) {
        if (!task || !EngineHandback::lost(*task, status)) continue;
        lost.append(task);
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
        snapshot = co_await m_watcher.snapshot();
    } catch (const std::exception& e) {
        LogManager::logger().e(QStringLiteral("task list after the hand-back failed: ") + what(e));
        co_return;
    }
    for (const QPointer<DownloadTask>& task : lost) {
        if (!task || task->retired()) continue;
        task->applySnapshot(*snapshot);
        if (task->haveTaskInBackend() && task->wantsFollowing()) m_watcher.follow(task);
        co_await saveTaskState(task);
    }
    emit tasksStored();
}

void DownloadManager::showUnavailable() {
    if (m_unavailableShown) return;
    m_unavailableShown = true;
    Notifier::instance().show(Messages::translate(QStringLiteral("提示")),
                              Messages::translate(QStringLiteral("下载功能暂不可用")));
}

QCoro::Task<> DownloadManager::shutdown() {
    m_watcher.unfollowAll();
    co_await flushDatabase();
    const auto library = LibdlengineBoot::instance().library();
    if (!library) co_return;
    // A detached thread: an engine that hangs in Stop must not hold the process at exit.
    QPromise<void> promise;
    QFuture<void> stopped = promise.future();
    std::thread([library, promise = std::move(promise)]() mutable {
        promise.start();
        try {
            library->stop();
        } catch (const std::exception& e) {
            qWarning().noquote() << "libdlengine stop fail" << e.what();
        }
        promise.finish();
    }).detach();
    QFutureWatcher<void> watcher;
    watcher.setFuture(stopped);
    if (!stopped.isFinished()) {
        const auto finished =
            co_await qCoro(&watcher, &QFutureWatcher<void>::finished, engineStopLimit);
        if (!finished) LogManager::logger().e(QStringLiteral("libdlengine stop fail timeout"));
    }
}

// --- task operations -------------------------------------------------------------------------

QString DownloadManager::getNewSavePath(const QString& folder, const QString& name) {
    const QString candidateName = SavePath::component(name);
    const qsizetype dot = candidateName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? candidateName : candidateName.left(dot);
    const QString extension = dot < 0 ? QString() : candidateName.mid(dot);
    QString candidate = candidateName;
    for (int n = 1; QFileInfo(SavePath::join(folder, candidate)).isFile(); ++n)
        candidate = base + QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + extension;
    return SavePath::join(folder, candidate);
}

DownloadTask* DownloadManager::findByKey(const QString& engineKey) const {
    if (engineKey.isEmpty()) return nullptr;
    return m_tasks.taskOfKey(engineKey);
}

QCoro::Task<DownloadTask*> DownloadManager::newTask(QString name, QString savepath, Source source,
                                                    QString magnet,
                                                    std::optional<MyTorrent> torrent, QString url) {
    DownloadTask::Init init{QDateTime::currentDateTime(), name,   savepath,           source,
                            DownloadStatus::IDLE,         magnet, std::move(torrent), url};
    DownloadTask* task = co_await DownloadTask::create(std::move(init), this);
    // Another call may have listed the same key while this one waited for the engine.
    if (DownloadTask* existing = findByKey(task->engineKey())) {
        discard(task);
        co_return existing;
    }
    co_await addTask(task);
    co_await task->start();
    co_return task;
}

QCoro::Task<DownloadTask*> DownloadManager::downloadWithMagnet(QString magnet, QString name,
                                                               Source source) {
    magnet = InfoHash::normalizedMagnet(magnet.trimmed());
    const QString hash = InfoHash::of(magnet);
    if (DownloadTask* existing = findByKey(hash.isEmpty() ? magnet : hash)) co_return existing;
    const QString savepath = getNewSavePath(m_downloaderConfig.downloadDir, name);
    co_return co_await newTask(name, savepath, source, magnet, std::nullopt, QString());
}

QCoro::Task<DownloadTask*> DownloadManager::downloadWithURL(QString name, QString url) {
    url = url.trimmed();
    if (DownloadTask* existing = findByKey(url)) co_return existing;
    const QString savepath = getNewSavePath(m_downloaderConfig.downloadDir, urlSaveName(url));
    co_return co_await newTask(name, savepath, Source::Other, QString(), std::nullopt, url);
}

QCoro::Task<DownloadTask*> DownloadManager::downloadWithTorrent(MyTorrent torrent) {
    if (DownloadTask* existing = getDownloadTaskByTorrent(torrent)) co_return existing;
    if (DownloadTask* existing = findByKey(torrent.infoHash().toLower())) co_return existing;
    const QString name = torrent.name();
    const QString savepath =
        SavePath::join(getNewSavePath(m_downloaderConfig.downloadDir, name), name);
    co_return co_await newTask(name, savepath, Source::Other, QString(), std::move(torrent),
                               QString());
}

QCoro::Task<> DownloadManager::addTask(DownloadTask* task) {
    DownloadTask* existing = findByKey(task->engineKey());
    if (existing && existing != task) {
        discard(task);
        co_return;
    }
    m_tasks.append(task);
    co_await saveToDB(task);
}

QCoro::Task<> DownloadManager::saveToDB(DownloadTask* task) {
    co_await saveTaskState(task);
    emit tasksStored();
}

QCoro::Task<> DownloadManager::saveTaskState(DownloadTask* task) {
    if (task->retired()) co_return;
    try {
        QFuture<qint64> stored = m_database.store(task->rowId(), rowOf(*task));
        co_await stored;
    } catch (const std::exception& e) {
        // The task stays as it is in memory; the next store writes it again.
        showStoreFailure(QStringLiteral("store failed: ") + what(e));
    }
}

DownloadTask* DownloadManager::getDownloadTaskByMag(const QString& text) const {
    if (text.isEmpty()) return nullptr;
    const QString hash = InfoHash::of(text);
    for (DownloadTask* task : downloadTasks()) {
        if (hash.isEmpty() ? task->taskKey() == text : task->infoHash() == hash) return task;
    }
    return nullptr;
}

DownloadTask* DownloadManager::getDownloadTaskByTorrent(const MyTorrent& torrent) const {
    const QString hash = torrent.infoHash().toLower();
    for (DownloadTask* task : downloadTasks())
        if (task->torrent() && task->torrent()->infoHash().toLower() == hash) return task;
    return nullptr;
}

QList<DownloadTask*> DownloadManager::getTasksByStatus(
    const QList<DownloadStatus>& statuses) const {
    QList<DownloadTask*> found;
    for (DownloadTask* task : downloadTasks())
        if (statuses.contains(task->status())) found.append(task);
    return found;
}

QCoro::Task<> DownloadManager::pauseAllTasks(QList<DownloadStatus> statuses) {
    QList<QPointer<DownloadTask>> tasks;
    for (DownloadTask* task : getTasksByStatus(statuses)) tasks.append(task);
    // The queued ones first: a running one that pauses first hands its slot to the next.
    std::stable_partition(tasks.begin(), tasks.end(), [](const DownloadTask* task) {
        return task->status() == DownloadStatus::IDLE;
    });
    for (const QPointer<DownloadTask>& task : tasks)
        if (task) co_await task->pause();
}

QCoro::Task<> DownloadManager::continueAllTasks(QList<DownloadStatus> statuses) {
    QList<QPointer<DownloadTask>> tasks;
    for (DownloadTask* task : getTasksByStatus(statuses)) tasks.append(task);
    for (const QPointer<DownloadTask>& task : tasks)
        if (task) co_await task->resume();
}

bool DownloadManager::downloadingTasksExeed() const {
    // The engine itself treats a limit below one as one.
    const qint64 limit = std::max<qint64>(1, m_downloaderConfig.maxRunning);
    return getTasksByStatus({DownloadStatus::Downloading}).size() >= limit;
}

QCoro::Task<> DownloadManager::deleteTaskToRecycleBin(DownloadTask* task) {
    co_await task->deleteToRecycleBin();
}

QCoro::Task<> DownloadManager::restoreTask(DownloadTask* task) {
    if (task->status() != DownloadStatus::InRecycleBin) co_return;
    co_await task->restore();
}

QCoro::Task<> DownloadManager::deleteTaskPermanently(DownloadTask* task) {
    const QPointer<DownloadTask> guard(task);
    co_await task->stop();
    co_await task->removeGoTask();
    if (!guard) co_return;
    // The engine's forced delete removed what it wrote; the client deletes no files itself.
    try {
        QFuture<void> removed = m_database.remove(task->rowId());
        co_await removed;
    } catch (const std::exception& e) {
        showStoreFailure(QStringLiteral("delete failed: ") + what(e));
    }
    if (!guard) co_return;
    m_tasks.remove(task);
    discard(task);
    emit tasksStored();
    EventManager::instance().fire<DownloadTaskChangeEvent>();
}

QCoro::Task<bool> DownloadManager::createDownload(DownloadTask* task, QList<qint64> selected,
                                                  QString name, QString folder,
                                                  api::OptsExtraHttp extra) {
    if (!task) co_return false;
    auto creating = task->createDownload(std::move(selected), std::move(name), std::move(folder),
                                         std::move(extra));
    co_return co_await std::move(creating);
}

QCoro::Task<std::optional<api::ResolveResult>> DownloadManager::resolveResult(
    QString link, const QObject* owner) {
    try {
        co_return co_await api::resolve(api::Request::forLink(link.trimmed()), owner);
    } catch (const std::exception& e) {
        qDebug().noquote() << "resolve" << link << "failed:" << what(e);
    }
    co_return std::nullopt;
}

QCoro::Task<> DownloadManager::onDownloadTaskSaveDirDeleted() {
    QList<QPointer<DownloadTask>> tasks;
    for (DownloadTask* task : downloadTasks()) tasks.append(task);
    for (const QPointer<DownloadTask>& task : tasks) {
        if (!task) continue;
        const auto& engineTask = task->engineTask();
        // Only content the engine reports as written can have vanished.
        if (!engineTask || engineTask->progress.downloaded <= 0) continue;
        const auto& opts = engineTask->meta.opts;
        if (opts.name.isEmpty()) continue;
        const QString content = SavePath::join(opts.path, opts.name);
        if (QFileInfo::exists(content)) continue;
        co_await task->markFailed();
        if (task) co_await saveToDB(task);
        EventManager::instance().fire<DownloadTaskChangeEvent>();
    }
}

// --- the task table --------------------------------------------------------------------------

namespace {
QString& chosenDbPath() {
    static QString path;
    return path;
}
}  // namespace

QString DownloadManager::dbPath() {
    return chosenDbPath();
}

void DownloadManager::setDbPath(const QString& path) {
    chosenDbPath() = path;
}

void DownloadManager::checkTaskStatusAgain(DownloadTask* task) {
    switch (task->status()) {
        case DownloadStatus::Failed:
        case DownloadStatus::InRecycleBin:
        case DownloadStatus::FetchingMetadata:
            return;
        default:
            task->setStatus(task->isDownloadCompleted() ? DownloadStatus::Completed
                                                        : DownloadStatus::Paused);
    }
}

QCoro::Task<std::optional<MyTorrent>> DownloadManager::checkTorrentFile(
    const DownloadTask* task) const {
    const QString key = task->taskKey();
    if (!InfoHash::isHex40(key)) co_return std::nullopt;
    const QString name = key + QStringLiteral(".torrent");
    // Beside the save path's folder, else where the intake of shared files keeps its copy.
    QString file = QFileInfo(task->savepath()).dir().path() + QLatin1Char('/') + name;
    if (!QFileInfo(task->savepath()).isDir() || !QFileInfo(file).isFile())
        file = MyTorrent::keptFolder() + QLatin1Char('/') + name;
    if (!QFileInfo(file).isFile()) co_return std::nullopt;
    try {
        co_return co_await MyTorrent::parse(file);
    } catch (const std::exception& e) {
        LogManager::logger().w(QStringLiteral("stored torrent %1 does not parse: %2")
                                   .arg(file, QString::fromUtf8(e.what())));
    }
    co_return std::nullopt;
}

QCoro::Task<> DownloadManager::initDatabase() {
    QFuture<void> opening = m_database.open(dbPath());
    co_await opening;
    const TaskDatabase::OpenReport opened = m_database.openReport();
    const QList<DownloadTask*> previous = downloadTasks();
    m_tasks.clear();
    for (DownloadTask* task : previous) discard(task);
    QFuture<QList<TaskRow>> loading = m_database.load();
    const QList<TaskRow> rows = co_await loading;
    const bool recovering = opened.condition == TaskDatabase::Condition::setAside;
    // One list query serves every stored task, and finds the engine's tasks that no row has.
    std::shared_ptr<const TaskSnapshot> snapshot;
    if (api::engineApiReady()) {
        try {
            snapshot = co_await m_watcher.snapshot();
        } catch (const std::exception& e) {
            LogManager::logger().e(QStringLiteral("task list at start-up failed: ") + what(e));
            // Only tasks the user would miss are worth a notice.
            if (!rows.isEmpty() || recovering) showUnavailable();
        }
    }
    struct Loaded {
        DownloadTask::Init init;
        std::optional<TaskRow> stored;
    };
    QList<Loaded> loaded;
    for (const TaskRow& row : rows) {
        DownloadTask::Init init;
        init.createAt = QDateTime::fromMSecsSinceEpoch(row.createAt);
        init.name = row.name;
        init.savepath = row.savepath;
        init.url = row.url;
        // A URL task's key is its URL; any other key is a magnet link or a bare hash.
        init.magnet = row.infohash == row.url ? QString() : row.infohash;
        const auto status = downloadStatusFromText(row.status);
        if (!status)
            LogManager::logger().w(
                QStringLiteral("task row %1: unknown status \"%2\"").arg(row.id).arg(row.status));
        init.status = status.value_or(DownloadStatus::Paused);
        const auto source = row.source.isEmpty() ? Source::Other : sourceFromText(row.source);
        if (!source)
            LogManager::logger().w(
                QStringLiteral("task row %1: unknown source \"%2\"").arg(row.id).arg(row.source));
        init.source = source.value_or(Source::Other);
        loaded.append({std::move(init), row});
    }
    // A table made anew knows no task: the engine knows every one.
    if (recovering && snapshot)
        for (const api::Task& engineTask : snapshot->tasks())
            loaded.append({recoveredInit(engineTask), std::nullopt});
    QList<std::pair<TaskRowId, TaskRow>> changed;
    QList<std::pair<QPointer<DownloadTask>, DownloadStatus>> storedStatus;
    QSet<QString> claimed;
    for (Loaded& entry : loaded) {
        auto* task = new DownloadTask(std::move(entry.init), this);
        if (entry.stored) task->setRowId(TaskRowId(entry.stored->id));
        task->setTorrent(co_await checkTorrentFile(task));
        const bool wasFetching = task->status() == DownloadStatus::FetchingMetadata;
        // A second row of a listed key is dropped before the engine's state can act on it.
        if (findByKey(task->engineKey())) {
            discard(task);
            continue;
        }
        storedStatus.append({task, task->status()});
        checkTaskStatusAgain(task);
        if (snapshot) task->applySnapshot(*snapshot);
        m_tasks.append(task);
        claimed.insert(task->engineKey());
        const TaskRow now = rowOf(*task);
        if (!entry.stored || differs(now, *entry.stored)) changed.append({task->rowId(), now});
        if (wasFetching)
            Async::runDetached(task->pause());
        else if (task->haveTaskInBackend() && task->wantsFollowing())
            m_watcher.follow(task);
    }
    // An engine task that no listed task follows must not take a running slot unseen.
    if (snapshot)
        for (const api::Task& engineTask : snapshot->tasks())
            if (!claimed.contains(TaskSnapshot::keyOf(engineTask)) &&
                api::isActive(engineTask.status))
                Async::runDetached(DownloadTask::pauseInEngine(engineTask.id));
    showOpenReport(opened, recovering ? m_tasks.tasks().size() : 0);
    if (!m_engineStoreSetAside.isEmpty())
        Async::runDetached(handBackToFreshEngine(std::move(storedStatus)));
    if (!changed.isEmpty()) {
        try {
            QFuture<void> stored = m_database.storeAll(std::move(changed));
            co_await stored;
        } catch (const std::exception& e) {
            showStoreFailure(QStringLiteral("store failed: ") + what(e));
        }
    }
    emit tasksStored();
}

QCoro::Task<> DownloadManager::flushDatabase() {
    try {
        QFuture<void> drained = m_database.drain();
        co_await drained;
    } catch (const std::exception& e) {
        LogManager::logger().e(QStringLiteral("task table: ") + what(e));
    }
}

QCoro::Task<> DownloadManager::clearAllDataInDB() {
    // Retired first, so that no refresh or fetch still under way writes a row back.
    for (DownloadTask* task : downloadTasks()) task->retire();
    QFuture<void> clearing = m_database.clear();
    co_await clearing;
    co_await initDatabase();
}

// --- reports ---------------------------------------------------------------------------------

QCoro::Task<> DownloadManager::reportDownloadStart(DownloadTask* task) {
    co_await m_apiProvider.reportStartOfTask(task->taskKey(), task->name(), task->totalBytes());
}

QCoro::Task<> DownloadManager::reportDownloadSuccess(DownloadTask* task) {
    co_await m_apiProvider.reportSuccessOfTask(task->taskKey());
}

QCoro::Task<std::optional<Reply>> DownloadManager::shareTorrentWithResolve(
    api::ResolveResult result, bool showMessage) {
    co_return co_await m_apiProvider.shareTorrentWithResolve(std::move(result), showMessage);
}
