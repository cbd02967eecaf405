#include "Core/Download/DownloadManager.h"

#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/DownloadTask/InfoHash.h"
#include "Core/Download/LibDlengine/api/ResultException.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Download/SavePath.h"
#include "Core/Download/Watch/TaskSnapshot.h"
#include "Core/Locale/Messages.h"
#include "Core/Log/LogManager.h"
#include "toolkit/Async.h"
#include "toolkit/Notifier.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <QCoro/QCoroFuture>

// The task table: loading it into the task list at start-up, writing a task's row, and what the
// client says when the table cannot be used.

namespace {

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
        showStoreFailure(QStringLiteral("store failed: ") + api::ResultException::describe(e));
    }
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
            LogManager::logger().e(QStringLiteral("task list at start-up failed: ") +
                                   api::ResultException::describe(e));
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
            showStoreFailure(QStringLiteral("store failed: ") + api::ResultException::describe(e));
        }
    }
    emit tasksStored();
}

QCoro::Task<> DownloadManager::flushDatabase() {
    try {
        QFuture<void> drained = m_database.drain();
        co_await drained;
    } catch (const std::exception& e) {
        LogManager::logger().e(QStringLiteral("task table: ") + api::ResultException::describe(e));
    }
}

QCoro::Task<> DownloadManager::clearAllDataInDB() {
    // Retired first, so that no refresh or fetch still under way writes a row back.
    for (DownloadTask* task : downloadTasks()) task->retire();
    QFuture<void> clearing = m_database.clear();
    co_await clearing;
    co_await initDatabase();
}
