/*
 * Creates download tasks from magnet links, URLs and torrents, and moves listed tasks through
 * pause, resume, the recycle bin and permanent deletion. Each create entry point first looks for a
 * listed task with the same key and returns it if there is one. Otherwise it picks a free save
 * path and builds the task through newTask, which lists it with addTask (storing its row) and
 * starts it. Bulk passes copy the matching tasks into QPointer lists before awaiting, so a task
 * destroyed during the pass is skipped. Lookups use engine keys: a lowercase info hash when one is
 * known, else the URL or magnet text.
 */
#include "Core/Download/DownloadManager.h"

#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/DownloadTask/InfoHash.h"
#include "Core/Download/LibDlengine/api/ResultException.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Download/SavePath.h"
#include "Core/Log/LogAreas.h"
#include "common/Event/EventManager.h"
#include "common/Event/Events.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroFuture>

#include <algorithm>

// The task operations: creating, finding, pausing, resuming and deleting listed tasks.

namespace {
// The folder part of a URL task's save path: the URL's file name, else its host.
QString urlSaveName(const QString& url) {
    const QUrl parsed(url);
    const QString file = parsed.fileName();
    return file.isEmpty() ? parsed.host() : file;
}
}  // namespace

QString DownloadManager::getNewSavePath(const QString& folder, const QString& name) {
    const QString candidateName = SavePath::component(name);
    // A name with no dot gets the suffix at its end. A leading dot, as in ".cfg", leaves the base
    // empty, giving "(1).cfg".
    const qsizetype dot = candidateName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? candidateName : candidateName.left(dot);
    const QString extension = dot < 0 ? QString() : candidateName.mid(dot);
    QString candidate = candidateName;
    for (int n = 1; QFileInfo(SavePath::join(folder, candidate)).isFile(); ++n)
        candidate = base + QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + extension;
    return SavePath::join(folder, candidate);
}

// An empty key finds nothing, so this lookup never treats keyless tasks as duplicates of one
// another.
DownloadTask* DownloadManager::findByKey(const QString& engineKey) const {
    if (engineKey.isEmpty()) return nullptr;
    return m_tasks.taskOfKey(engineKey);
}

// Builds an IDLE task stamped with the current time, lets create() fill it from the engine's list,
// then lists, stores and starts it.
QCoro::Task<DownloadTask*> DownloadManager::newTask(QString name, QString savepath, Source source,
                                                    QString magnet,
                                                    std::optional<MyTorrent> torrent, QString url) {
    DownloadTask::Init init{QDateTime::currentDateTime(), name,   savepath,           source,
                            DownloadStatus::IDLE,         magnet, std::move(torrent), url};
    DownloadTask* task = co_await DownloadTask::create(std::move(init), this);
    // Another call may have listed the same key while this one waited for the engine.
    if (DownloadTask* existing = findByKey(task->engineKey())) {
        // The fresh copy is dropped and the caller gets the listed task, so two quick requests for
        // one magnet end up as one task.
        discard(task);
        co_return existing;
    }
    co_await addTask(task);
    co_await task->start();
    co_return task;
}

QCoro::Task<DownloadTask*> DownloadManager::downloadWithMagnet(QString magnet, QString name,
                                                               Source source) {
    // Trimmed and normalised first, so two spellings of one magnet find the same listed task.
    magnet = InfoHash::normalizedMagnet(magnet.trimmed());
    const QString hash = InfoHash::of(magnet);
    // When the magnet carries a hash it is looked up by that hash, which matches the engine key. A
    // magnet with no hash is looked up by its whole text.
    if (DownloadTask* existing = findByKey(hash.isEmpty() ? magnet : hash)) co_return existing;
    const QString savepath = getNewSavePath(m_downloaderConfig.downloadDir, name);
    co_return co_await newTask(name, savepath, source, magnet, std::nullopt, QString());
}

QCoro::Task<DownloadTask*> DownloadManager::downloadWithURL(QString name, QString url) {
    url = url.trimmed();
    if (DownloadTask* existing = findByKey(url)) co_return existing;
    // The save path is built from the URL's own file name or host, while the task keeps the
    // caller's name.
    const QString savepath = getNewSavePath(m_downloaderConfig.downloadDir, urlSaveName(url));
    co_return co_await newTask(name, savepath, Source::Other, QString(), std::nullopt, url);
}

QCoro::Task<DownloadTask*> DownloadManager::downloadWithTorrent(MyTorrent torrent) {
    // The first check covers listed torrent tasks by their torrent's hash. The second, by engine
    // key, also catches a magnet task with the same hash.
    if (DownloadTask* existing = getDownloadTaskByTorrent(torrent)) co_return existing;
    if (DownloadTask* existing = findByKey(torrent.infoHash().toLower())) co_return existing;
    const QString name = torrent.name();
    // The content goes into a folder of its own. For the name "Show", with no file named Show in
    // the download folder, the path is downloadDir/Show/Show.
    const QString savepath =
        SavePath::join(getNewSavePath(m_downloaderConfig.downloadDir, name), name);
    co_return co_await newTask(name, savepath, Source::Other, QString(), std::move(torrent),
                               QString());
}

// Checks the key again at listing time. If a different task is already listed under it, that task
// wins and this one is discarded without a row.
QCoro::Task<> DownloadManager::addTask(DownloadTask* task) {
    DownloadTask* existing = findByKey(task->engineKey());
    if (existing && existing != task) {
        discard(task);
        co_return;
    }
    m_tasks.append(task);
    co_await saveToDB(task);
}

// If the text carries a hash, it is compared with each task's info hash. If not, it is compared
// with the raw task key, so a URL must match exactly.
DownloadTask* DownloadManager::getDownloadTaskByMag(const QString& text) const {
    if (text.isEmpty()) return nullptr;
    const QString hash = InfoHash::of(text);
    for (DownloadTask* task : downloadTasks()) {
        if (hash.isEmpty() ? task->taskKey() == text : task->infoHash() == hash) return task;
    }
    return nullptr;
}

// Only tasks that hold a torrent can match. Both hashes are lowered, so the comparison ignores
// case.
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
    // Awaited one at a time. A task destroyed during an earlier pause is null here and is skipped.
    for (const QPointer<DownloadTask>& task : tasks)
        if (task) co_await task->pause();
}

QCoro::Task<> DownloadManager::continueAllTasks(QList<DownloadStatus> statuses) {
    QList<QPointer<DownloadTask>> tasks;
    for (DownloadTask* task : getTasksByStatus(statuses)) tasks.append(task);
    // Resumes in list order. Each resume() checks the running limit itself and counts itself as
    // Downloading before it awaits, so once the limit is reached the remaining tasks return
    // without starting.
    for (const QPointer<DownloadTask>& task : tasks)
        if (task) co_await task->resume();
}

// With maxRunning 0 the limit is 1, so a single Downloading task already gives 1 >= 1, which is
// true.
bool DownloadManager::downloadingTasksExeed() const {
    // The engine itself treats a limit below one as one.
    const qint64 limit = std::max<qint64>(1, m_downloaderConfig.maxRunning);
    return getTasksByStatus({DownloadStatus::Downloading}).size() >= limit;
}

QCoro::Task<> DownloadManager::deleteTaskToRecycleBin(DownloadTask* task) {
    co_await task->deleteToRecycleBin();
}

QCoro::Task<> DownloadManager::restoreTask(DownloadTask* task) {
    // Only a binned task can be restored. Any other status returns at once.
    if (task->status() != DownloadStatus::InRecycleBin) co_return;
    co_await task->restore();
}

// Order matters: unfollow, delete the engine task, delete the row, then drop the task from the
// list. The guard is checked after each await because the task can be destroyed in the meantime.
QCoro::Task<> DownloadManager::deleteTaskPermanently(DownloadTask* task) {
    const QPointer<DownloadTask> guard(task);
    co_await task->stop();
    // An engine error other than "no task" propagates out of this coroutine and leaves the row and
    // the list entry in place.
    co_await task->removeGoTask();
    if (!guard) co_return;
    // The engine's forced delete removed what it wrote; the client deletes no files itself.
    try {
        QFuture<void> removed = m_database.remove(task->rowId());
        co_await removed;
    } catch (const std::exception& e) {
        // A failed row delete is only reported. The task is still removed from the list below.
        showStoreFailure(QStringLiteral("delete failed: ") + api::ResultException::describe(e));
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
    // A null task gives false without calling the engine.
    if (!task) co_return false;
    auto creating = task->createDownload(std::move(selected), std::move(name), std::move(folder),
                                         std::move(extra));
    co_return co_await std::move(creating);
}

QCoro::Task<std::optional<api::ResolveResult>> DownloadManager::resolveResult(
    QString link, const QObject* owner) {
    try {
        // Any failure is logged and becomes nullopt, so callers never see an exception from here.
        co_return co_await api::resolve(api::Request::forLink(link.trimmed()), owner);
    } catch (const std::exception& e) {
        qCDebug(lcDownloads).noquote()
            << "resolve" << link << "failed:" << api::ResultException::describe(e);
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
        // Without a name the content path cannot be built, so the task is skipped.
        if (opts.name.isEmpty()) continue;
        const QString content = SavePath::join(opts.path, opts.name);
        if (QFileInfo::exists(content)) continue;
        co_await task->markFailed();
        // markFailed can outlive the task, so the pointer is checked again before storing.
        if (task) co_await saveToDB(task);
        EventManager::instance().fire<DownloadTaskChangeEvent>();
    }
}
