/*
 * Holds one download's client-side state and keeps it in step with the engine. applySnapshot
 * copies the engine's record (name, path, sizes, speed, error) and maps its status. start, pause,
 * resume, restore and the delete steps send commands through the engine API and store rows through
 * the TaskHost parent. A new task resolves its link to metadata with bounded retries, and
 * createDownload turns that resolve result into one or more engine creates. Coroutines guard the
 * task with a QPointer after each await, and a retired task ignores refreshes and most commands.
 */
#include "Core/Download/DownloadTask/DownloadTask.h"

#include "Core/Download/DownloadTask/InfoHash.h"
#include "Core/Download/DownloadTask/TaskFailure.h"
#include "Core/Download/DownloadTask/TaskHost.h"
#include "Core/Download/LibDlengine/api/ResultException.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Download/Watch/TaskSnapshot.h"
#include "Core/Download/Watch/TaskWatcher.h"
#include "Core/Locale/Messages.h"
#include "Core/Log/LogAreas.h"
#include "Core/Log/LogManager.h"
#include "common/utils/utils.h"
#include "toolkit/Async.h"

#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QRegularExpression>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {
// After this many failed resolves, the task is set to FetchMetadataFailed.
constexpr int metadataAttempts = 10;

// A short pause that grows with each failed attempt, so a failing resolve is not hammered.
std::chrono::milliseconds retryDelay(int failures) {
    // The delay is 200 ms after the first failure and 400 ms after the second, capped at 1000 ms
    // from the fifth failure on.
    return std::chrono::milliseconds(std::min(200 * failures, 1000));
}

QString errorText(const std::exception& e) {
    return api::ResultException::describe(e);
}

// The folders of a path from outside, without the parts that would climb out of it.
QStringList safeParts(const QString& path) {
    QStringList parts;
    for (const QString& part :
         path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts))
        if (part != QLatin1String(".") && part != QLatin1String("..")) parts << part;
    return parts;
}

// The engine answers code 2 for a resolve id it no longer holds.
bool isUnknownResolveId(const api::ResultException& e) {
    // Either the code or the message prefix is enough to treat the error as an unknown resolve id.
    return e.result().code == 2 ||
           e.result().msg.value_or(QString()).startsWith(QLatin1String("unknown resolve id"));
}

// Any failure is logged and turned into false, so one failed body does not stop the others from
// being awaited.
QCoro::Task<bool> sendCreation(api::CreateTask body) {
    try {
        auto creating = api::createTask(body);
        // Awaited outside the log line: a disabled category would skip the create.
        const QString id = co_await std::move(creating);
        qCDebug(lcDownloads) << "created" << id;
        co_return true;
    } catch (const std::exception& e) {
        qCDebug(lcDownloads) << "create task failed:" << e.what();
    }
    co_return false;
}
}  // namespace

// m_host is null when the parent is not a TaskHost. In that case the engine commands and stores
// below do nothing.
DownloadTask::DownloadTask(Init init, QObject* parent)
    : QObject(parent),
      m_host(dynamic_cast<TaskHost*>(parent)),
      m_magnet(init.magnet),
      m_url(init.url),
      m_torrent(std::move(init.torrent)),
      m_savepath(init.savepath),
      m_name(init.name),
      m_status(init.status),
      m_source(init.source),
      m_createAt(init.createAt),
      m_reportedSuccess(init.status == DownloadStatus::Completed) {
    // The engine key is derived from the torrent, magnet and URL, so it must be recomputed
    // whenever those change.
    m_engineKey = makeEngineKey();
}

void DownloadTask::setTorrent(std::optional<MyTorrent> torrent) {
    m_torrent = std::move(torrent);
    // initDatabase sets the torrent after construction, which can change the key from the magnet's
    // hash to the torrent's.
    m_engineKey = makeEngineKey();
}

// Fills the new task from the watcher's current snapshot, so its engine record and status are
// known before newTask checks for duplicates. Returns nullptr if the task is destroyed while
// waiting.
QCoro::Task<DownloadTask*> DownloadTask::create(Init init, QObject* parent) {
    auto* task = new DownloadTask(std::move(init), parent);
    if (api::engineApiReady() && task->m_host) {
        const QPointer<DownloadTask> self(task);
        const auto snapshot = co_await task->m_host->watcher().snapshot();
        if (!self) co_return nullptr;
        task->applySnapshot(*snapshot);
    }
    co_return task;
}

// Writes and emits only on a real change and returns whether one happened. The setters here all
// use it, so refreshes that carry equal values emit nothing.
template <class T>
bool DownloadTask::assign(T& field, const T& value, void (DownloadTask::*changed)()) {
    if (field == value) return false;
    field = value;
    emit(this->*changed)();
    return true;
}

// Returns the torrent's hash with its case kept, else the magnet, else the URL. This is what rows
// store as infohash and what reports send.
QString DownloadTask::taskKey() const {
    if (m_torrent) return m_torrent->infoHash();
    if (!m_magnet.isEmpty()) return m_magnet;
    return m_url;
}

// Returns a lowercase hash from the torrent, else whatever InfoHash extracts from the magnet. That
// is empty for a magnet with no hash or no magnet at all.
QString DownloadTask::infoHash() const {
    if (m_torrent) return m_torrent->infoHash().toLower();
    return InfoHash::of(m_magnet);
}

QString DownloadTask::makeEngineKey() const {
    const QString hash = infoHash();
    if (!hash.isEmpty()) return hash;
    // Without a hash, a URL task's key is its URL and a hashless magnet's key is the magnet text.
    return m_url.isEmpty() ? m_magnet : m_url;
}

QString DownloadTask::resolveText() const {
    // The engine reads a local .torrent itself and needs no peer for its metadata.
    if (m_torrent) {
        // A torrent built from a file resolves by its path. Any other torrent resolves by its
        // hash.
        if (const auto* path = std::get_if<QString>(&m_torrent->source())) return *path;
        return m_torrent->infoHash();
    }
    return m_magnet.isEmpty() ? m_url : m_magnet;
}

void DownloadTask::setName(const QString& name) {
    assign(m_name, name, &DownloadTask::nameChanged);
}

void DownloadTask::setSavepath(const QString& path) {
    assign(m_savepath, path, &DownloadTask::savepathChanged);
}

void DownloadTask::setStatus(DownloadStatus status) {
    const bool wasFailed = m_status == DownloadStatus::Failed;
    // failureReason reads m_engineError only while the status is Failed. Entering or leaving
    // Failed therefore changes it, and the extra signal fires only then and only when there is
    // error text.
    if (assign(m_status, status, &DownloadTask::statusChanged) &&
        wasFailed != (status == DownloadStatus::Failed) && !m_engineError.isEmpty())
        emit failureReasonChanged();
}

QString DownloadTask::failureReason() const {
    return m_status == DownloadStatus::Failed ? m_engineError : QString();
}

QString DownloadTask::failureSummary() const {
    return TaskFailure::summary(failureReason());
}

void DownloadTask::setEngineTask(std::optional<api::Task> task) {
    assign(m_engineTask, task, &DownloadTask::engineTaskChanged);
}

void DownloadTask::setResolveResult(std::optional<api::ResolveResult> result) {
    assign(m_resolveResult, result, &DownloadTask::resolveResultChanged);
}

void DownloadTask::setSizes(qint64 downloaded, qint64 total) {
    assign(m_totalBytes, total, &DownloadTask::totalBytesChanged);
    assign(m_downloadedBytes, downloaded, &DownloadTask::downloadedBytesChanged);
    // With a total of 0 the ratio is 0 instead of a division by zero. 50 of 200 bytes gives 0.25.
    const double ratio = total > 0 ? double(downloaded) / double(total) : 0.0;
    assign(m_progressRatio, ratio, &DownloadTask::progressRatioChanged);
}

void DownloadTask::setSpeed(qint64 speed) {
    assign(m_speedBytes, speed, &DownloadTask::speedBytesChanged);
    // m_lastActive moves only on a positive speed, and isNotActive measures from it.
    if (speed > 0) m_lastActive = QDateTime::currentDateTime();
}

void DownloadTask::retire() {
    // No method here clears this flag. Refreshes, fetches, stores and most commands check it.
    m_retired = true;
    if (m_host) m_host->watcher().unfollow(this);
}

QString DownloadTask::getStatusStr() const {
    const QString key = downloadStatusKey(m_status);
    // An empty key gives an empty string rather than a translation lookup.
    return key.isEmpty() ? QString() : Messages::translate(key);
}

QString DownloadTask::getSpeedStr() const {
    // A negative speed is shown as zero.
    return Utils::GetSizeStr(std::max<qint64>(m_speedBytes, 0)) + QStringLiteral("/s");
}

QString DownloadTask::getDownloadedSizeStr() const {
    return Utils::GetSizeStr(m_downloadedBytes);
}

QString DownloadTask::getSizeStr() const {
    return Utils::GetSizeStr(m_totalBytes);
}

QString DownloadTask::getRemainingTimeStr() const {
    if (!m_engineTask) return {};
    const qint64 remaining = m_totalBytes - m_downloadedBytes;
    // Nothing is shown without an engine record or when no bytes remain.
    if (remaining <= 0) return {};
    const QString time = m_speedBytes <= 0 ? Messages::translate(QStringLiteral("--:--:--"))
                                           : Utils::FormatDuration(std::chrono::seconds(
                                                 std::max<qint64>(0, remaining / m_speedBytes)));
    return Messages::translateWithArgs(QStringLiteral("剩余时间:%s"), {time});
}

double DownloadTask::getDownloadProgess() const {
    // Returns -1 without an engine record and 0 for an unknown or zero size. Otherwise it returns
    // the engine's downloaded bytes over the resource size.
    if (!m_engineTask) return -1;
    const auto& res = m_engineTask->meta.res;
    if (!res || res->size < 1) return 0;
    return double(m_engineTask->progress.downloaded) / double(res->size);
}

bool DownloadTask::isNotActive() const {
    if (m_status != DownloadStatus::Downloading && m_status != DownloadStatus::FetchingMetadata)
        return false;
    // Only a Downloading or fetching task can count as inactive. It is inactive once 15 seconds
    // have passed since the last positive speed.
    return m_lastActive.secsTo(QDateTime::currentDateTime()) >= 15;
}

bool DownloadTask::isDownloadCompleted() const {
    // Zero bytes of zero is not complete, so a task whose sizes are still unknown does not count
    // as finished.
    return m_downloadedBytes != 0 && m_totalBytes != 0 && m_downloadedBytes == m_totalBytes;
}

QString DownloadTask::safeDir(const QString& path) {
    // "." in its three spellings is treated as no folder, so the joins below do not produce
    // "./name".
    if (path == QLatin1String(".") || path == QLatin1String("./") || path == QLatin1String(".\\"))
        return {};
    return path;
}

QString DownloadTask::explorerUrl() const {
    if (!m_engineTask) return {};
    const QString folder = safeDir(m_engineTask->meta.opts.path);
    const QString entry = safeDir(m_name);
    if (folder.isEmpty()) return entry;
    return QDir::cleanPath(folder + QLatin1Char('/') + entry);
}

bool DownloadTask::wantsFollowing() const {
    // The recycle bin and a failure are verdicts that no refresh changes.
    if (m_retired || m_status == DownloadStatus::InRecycleBin || m_status == DownloadStatus::Failed)
        return false;
    // Without an engine record the task is followed unless its metadata fetch has failed, so a new
    // task is watched until the engine lists it. With a record, it is followed only while the
    // engine reports the task as active.
    if (!m_engineTask) return m_status != DownloadStatus::FetchMetadataFailed;
    return api::isActive(m_engineTask->status);
}

void DownloadTask::mapEngineStatus(api::Status engineStatus) {
    // Both are the user's or the client's own verdict, which the engine cannot know.
    if (m_status == DownloadStatus::InRecycleBin || m_status == DownloadStatus::Failed) {
        // The engine's task is paused so it stops holding a running slot while the client shows it
        // binned or failed. haltInEngine sends this only once.
        if (api::isActive(engineStatus)) Async::runDetached(haltInEngine());
        return;
    }
    switch (engineStatus) {
        case api::Status::running:
            setStatus(DownloadStatus::Downloading);
            break;
        case api::Status::pause:
            setStatus(DownloadStatus::Paused);
            break;
        case api::Status::done:
            setStatus(DownloadStatus::Completed);
            // Once, however fast it finished; a task loaded finished was reported before.
            if (!m_reportedSuccess && m_host) {
                m_reportedSuccess = true;
                Async::runDetached(reportFinish());
                // Stored finished, so that no later run reports it again.
                Async::runDetached(m_host->saveTaskState(this));
            }
            break;
        case api::Status::error:
            setStatus(DownloadStatus::Failed);
            if (m_host) {
                TaskFailure::tell(m_name, m_engineError);
                // Stored failed: the next run neither tells it again nor shows it running.
                Async::runDetached(m_host->saveTaskState(this));
            }
            break;
        case api::Status::ready:
        case api::Status::wait:
            // Both ready and wait are shown as IDLE.
            setStatus(DownloadStatus::IDLE);
            break;
    }
}

void DownloadTask::applySnapshot(const TaskSnapshot& snapshot) {
    if (m_retired) return;
    const api::Task* found = snapshot.find(engineKey());
    // When the engine has no record, the record is cleared and nothing else changes, so the last
    // known name, sizes and status are kept.
    setEngineTask(found ? std::optional<api::Task>(*found) : std::nullopt);
    if (!found) return;
    // Kept while the engine no longer reports it (a failed task is not followed).
    if (found->status == api::Status::error && !found->error.isEmpty())
        assign(m_engineError, found->error, &DownloadTask::failureReasonChanged);
    const api::Options& opts = found->meta.opts;
    if (!opts.name.isEmpty()) {
        setName(opts.name);
        // The engine may have saved under a free name of its own ("name (1)").
        const QString folder = safeDir(opts.path);
        if (!folder.isEmpty()) setSavepath(QDir::cleanPath(folder + QLatin1Char('/') + opts.name));
    }
    mapEngineStatus(found->status);
    // Sizes are set after the status and before the start check below, so that check sees this
    // refresh's ratio.
    setSizes(found->progress.downloaded, found->meta.res ? found->meta.res->size : 0);
    // The start is reported once, on the first Downloading refresh past 5 %. For example, 6 MB of
    // 100 MB gives 0.06, which triggers it.
    if (m_status == DownloadStatus::Downloading && !m_reportedStart && m_progressRatio > 0.05 &&
        m_host) {
        m_reportedStart = true;
        Async::runDetached(m_host->reportDownloadStart(this));
    }
    setSpeed(found->progress.speed);
}

QCoro::Task<> DownloadTask::reportFinish() {
    QPointer<DownloadTask> self(this);
    // A turn later, when the refresh has set the sizes that came with the state.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // A download that ended between two refreshes was never seen past 5 %: its start goes
    // first, then its success, one of each.
    if (self && m_host && !std::exchange(m_reportedStart, true))
        co_await m_host->reportDownloadStart(this);
    if (self && m_host) co_await m_host->reportDownloadSuccess(this);
}

QCoro::Task<> DownloadTask::start() {
    // Does nothing once the engine has a record, so starting a task the engine already knows does
    // not fetch again.
    if (!api::engineApiReady() || !m_host || m_engineTask || m_retired) co_return;
    const QString text = resolveText();
    if (!text.isEmpty()) Async::runDetached(fetchMetadataByDlengine(text));
    // Following begins at once while the fetch runs detached, so the engine's record is picked up
    // as soon as it exists.
    m_host->watcher().follow(this);
}

QCoro::Task<> DownloadTask::fetchMetadataByDlengine(QString text) {
    // One fetch per task (and so per key) at a time.
    if (m_fetching || m_retired || !m_host) co_return;
    const QPointer<DownloadTask> self(this);
    m_fetching = true;
    TaskHost& host = *m_host;
    setStatus(DownloadStatus::FetchingMetadata);
    // The FetchingMetadata row is stored, so a run that stops mid-fetch loads the task as fetching
    // and initDatabase then pauses it.
    Async::runDetached(host.saveTaskState(this));
    // The loop also stops when the engine API goes away. m_fetching is then cleared so a later
    // fetch can run.
    for (int attempt = 1; api::engineApiReady() && !m_retired; ++attempt) {
        std::optional<api::ResolveResult> result;
        try {
            result = co_await api::resolve(api::Request::forLink(text));
        } catch (const std::exception& e) {
            qCDebug(lcDownloads).noquote() << "resolve" << text << "failed:" << errorText(e);
        }
        if (!self) co_return;
        if (m_retired) break;
        if (result) {
            setResolveResult(result);
            // A task binned during the fetch keeps its InRecycleBin status.
            if (m_status != DownloadStatus::InRecycleBin)
                setStatus(DownloadStatus::FetchMetadataSuccess);
            break;
        }
        ++m_metadataRetries;
        if (attempt >= metadataAttempts) {
            setStatus(DownloadStatus::FetchMetadataFailed);
            // The failed status is stored and signalled to listeners, unlike the fetching status
            // above.
            co_await host.saveToDB(this);
            if (!self) co_return;
            break;
        }
        co_await QCoro::sleepFor(retryDelay(attempt));
        if (!self) co_return;
    }
    m_fetching = false;
}

QCoro::Task<> DownloadTask::pause() {
    if (!api::engineApiReady() || !m_host || m_status == DownloadStatus::Paused || m_retired)
        co_return;
    TaskHost& host = *m_host;
    // Without an engine record, only the client status and row change.
    if (m_engineTask) {
        const QPointer<DownloadTask> self(this);
        auto pausing = pauseInEngine(m_engineTask->id);
        const bool paused = co_await std::move(pausing);
        // Refused: the task stays as it was, and so does its row.
        if (!self || !paused) co_return;
        // Once the engine has paused the task, refreshes stop, so the Paused status set below is
        // not overwritten.
        host.watcher().unfollow(this);
    }
    setStatus(DownloadStatus::Paused);
    co_await host.saveToDB(this);
}

// Returns false instead of throwing, so each caller decides what a refused pause means.
QCoro::Task<bool> DownloadTask::pauseInEngine(QString id) {
    try {
        co_await api::pauseTask(id);
        co_return true;
    } catch (const std::exception& e) {
        LogManager::logger().w(QStringLiteral("pause of task %1 failed: %2").arg(id, errorText(e)));
    }
    co_return false;
}

QCoro::Task<> DownloadTask::haltInEngine() {
    if (m_haltSent || !m_engineTask || m_retired) co_return;
    // This flag keeps every refresh from sending its own pause. It is cleared on failure, so a
    // later refresh tries again, and resume clears it too.
    m_haltSent = true;
    const QPointer<DownloadTask> self(this);
    auto pausing = pauseInEngine(m_engineTask->id);
    const bool paused = co_await std::move(pausing);
    if (self && !paused) m_haltSent = false;
}

QCoro::Task<> DownloadTask::resume() {
    // A finished download has nothing to resume, and resuming would report it again.
    if (!api::engineApiReady() || !m_host || m_status == DownloadStatus::Completed || m_retired)
        co_return;
    TaskHost& host = *m_host;
    // At the limit nothing happens and the task keeps its current status.
    if (host.downloadingTasksExeed()) co_return;
    if (!m_engineTask) {
        const QString text = resolveText();
        // Without an engine record, resuming means resolving again and following, as start does,
        // even for a task that was already followed.
        if (!text.isEmpty()) Async::runDetached(fetchMetadataByDlengine(text));
        host.watcher().follow(this);
        co_return;
    }
    const DownloadStatus before = m_status;
    m_haltSent = false;
    // Set before the engine answers, so that a pass over many tasks counts this one.
    setStatus(DownloadStatus::Downloading);
    const QPointer<DownloadTask> self(this);
    const QString id = m_engineTask->id;
    try {
        co_await api::continueTask(id);
    } catch (const std::exception& e) {
        qCDebug(lcDownloads).noquote() << "continue" << id << "failed:" << errorText(e);
        // On failure the status from before the resume is restored.
        if (self) setStatus(before);
        co_return;
    }
    if (!self) co_return;
    Async::runDetached(host.saveToDB(this));
    host.watcher().follow(this);
}

QCoro::Task<> DownloadTask::downloadAgain() {
    // First checks free room for the bytes still missing, never less than zero. Then it resumes a
    // task the engine knows, or starts one it does not.
    if (!TaskFailure::checkRoom(m_savepath, std::max<qint64>(m_totalBytes - m_downloadedBytes, 0)))
        co_return;
    if (m_engineTask)
        co_await resume();
    else
        co_await start();
}

QCoro::Task<> DownloadTask::deleteToRecycleBin() {
    const QPointer<DownloadTask> self(this);
    co_await pause();
    if (!self || m_retired || !m_host) co_return;
    // The task is binned even if the engine refused the pause. If a refresh still reaches it while
    // the engine task is active, mapEngineStatus halts it.
    setStatus(DownloadStatus::InRecycleBin);
    co_await m_host->saveToDB(this);
}

QCoro::Task<> DownloadTask::restore() {
    if (!api::engineApiReady() || !m_host || m_retired) co_return;
    TaskHost& host = *m_host;
    if (m_engineTask) {
        const QPointer<DownloadTask> self(this);
        auto pausing = pauseInEngine(m_engineTask->id);
        // The pause result is ignored: the task is unfollowed and shown Paused whether or not the
        // engine agreed.
        co_await std::move(pausing);
        if (!self) co_return;
        host.watcher().unfollow(this);
    }
    setStatus(DownloadStatus::Paused);
    co_await host.saveToDB(this);
}

QCoro::Task<> DownloadTask::markFailed() {
    // The status is set first, so mapEngineStatus ignores the engine's state from now on.
    setStatus(DownloadStatus::Failed);
    co_await haltInEngine();
}

QCoro::Task<> DownloadTask::stop() {
    // Only stops the watcher. The engine task and the row are untouched.
    if (m_host) m_host->watcher().unfollow(this);
    co_return;
}

QCoro::Task<> DownloadTask::removeGoTask() {
    if (!m_engineTask) co_return;
    const QPointer<DownloadTask> self(this);
    try {
        co_await api::deleteTask(m_engineTask->id);
    } catch (const api::ResultException& e) {
        // The engine no longer knowing the task means it is gone already.
        const auto& msg = e.result().msg;
        // Any other engine error propagates to the caller, and the engine record is kept.
        if (!msg || !msg->startsWith(QLatin1String("no task"))) throw;
    }
    if (self) setEngineTask(std::nullopt);
}

QString DownloadTask::resolveLink() const {
    if (!m_magnet.isEmpty()) return m_magnet;
    if (!m_url.isEmpty()) return m_url;
    const QString hash = infoHash();
    // With neither a magnet nor a URL, the link is a magnet built from the torrent's hash.
    return InfoHash::magnetOf(hash);
}

QList<api::CreateTask> DownloadTask::createBodies(const api::ResolveResult& result,
                                                  const QList<qint64>& selected,
                                                  const QString& name, const QString& folder,
                                                  const api::OptsExtraHttp& extraOptions) {
    const QJsonValue extra = extraOptions.toJson();
    QList<api::CreateTask> bodies;
    // A resolve with an id gives one body that names the id and the chosen file indexes. Without
    // an id, each chosen file becomes its own body with its own request.
    if (!result.id.isEmpty()) {
        api::CreateTask body;
        body.rid = result.id;
        body.opt = api::Options{name, folder, selected, extra};
        bodies << body;
        return bodies;
    }
    for (qint64 index : selected) {
        const api::FileInfo& file = result.res.files.at(index);
        // The invalid_argument is caught by createDownload, which then has no bodies and returns
        // false.
        if (!file.req) throw std::invalid_argument("a chosen file has no request");
        const QStringList parts =
            QStringList{folder} + safeParts(result.res.name) + safeParts(file.path);
        api::CreateTask body;
        body.req = file.req;
        body.opt =
            api::Options{file.name, QDir::cleanPath(parts.join(QLatin1Char('/'))), {}, extra};
        bodies << body;
    }
    return bodies;
}

QCoro::Task<bool> DownloadTask::sendCreations(QList<api::CreateTask> bodies) {
    if (bodies.size() == 1) {
        auto creating = sendCreation(bodies.front());
        co_return co_await std::move(creating);
    }
    // Sent together, awaited in turn.
    std::vector<QCoro::Task<bool>> sent;
    for (const api::CreateTask& body : bodies) sent.push_back(sendCreation(body));
    // An empty list gives false. Otherwise any single false makes the result false, but every
    // remaining create is still awaited.
    bool created = !bodies.isEmpty();
    for (auto& one : sent)
        if (!co_await std::move(one)) created = false;
    co_return created;
}

QCoro::Task<bool> DownloadTask::createDownload(QList<qint64> selected, QString name, QString folder,
                                               api::OptsExtraHttp extra) {
    if (!m_resolveResult || m_retired) co_return false;
    const QPointer<DownloadTask> self(this);
    // A copy is taken because setResolveResult can replace the stored result while this coroutine
    // waits.
    const api::ResolveResult resolve = *m_resolveResult;
    QList<api::CreateTask> bodies;
    try {
        bodies = createBodies(resolve, selected, name, folder, extra);
    } catch (const std::invalid_argument& e) {
        qCDebug(lcDownloads) << "create task refused:" << e.what();
    }
    bool created = false;
    // Only the single id-based body gets the retry below. Per-file bodies are sent once.
    if (bodies.size() == 1 && bodies.front().rid) {
        bool resolveAgain = false;
        try {
            auto creating = api::createTask(bodies.front());
            const QString id = co_await std::move(creating);
            qCDebug(lcDownloads) << "created" << id;
            created = true;
        } catch (const api::ResultException& e) {
            // The engine forgets old resolves: resolve once more and try that id.
            resolveAgain = isUnknownResolveId(e);
            qCDebug(lcDownloads) << "create task failed:" << e.what();
        } catch (const std::exception& e) {
            qCDebug(lcDownloads) << "create task failed:" << e.what();
        }
        std::optional<api::ResolveResult> again;
        if (resolveAgain && self) {
            try {
                // The link is rebuilt from the task's own fields, not from the stale resolve
                // result.
                auto resolving = api::resolve(api::Request::forLink(resolveLink().trimmed()));
                again = co_await std::move(resolving);
            } catch (const std::exception& e) {
                qCDebug(lcDownloads).noquote()
                    << "resolve" << resolveLink() << "failed:" << errorText(e);
            }
        }
        if (again && self) {
            setResolveResult(again);
            try {
                bodies = createBodies(*again, selected, name, folder, extra);
            } catch (const std::invalid_argument& e) {
                qCDebug(lcDownloads) << "create task refused:" << e.what();
                bodies.clear();
            }
            // The retry sends the bodies built from the new result, which may be per-file bodies
            // if the new result has no id.
            if (!bodies.isEmpty()) {
                auto creating = sendCreations(bodies);
                created = co_await std::move(creating);
            }
        }
    } else if (!bodies.isEmpty()) {
        auto creating = sendCreations(bodies);
        created = co_await std::move(creating);
    }
    if (created && self && m_host) {
        setStatus(DownloadStatus::Downloading);
        // The save path becomes the chosen folder itself, not the folder joined with the name. A
        // later refresh with an engine name replaces it.
        setSavepath(folder);
        Async::runDetached(m_host->saveToDB(this));
    }
    co_return created;
}
