#include "Core/Download/Database/TaskDatabase.h"
#include "Core/Download/Database/TaskDatabaseError.h"
#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "EngineDouble.h"
#include "TestApp.h"
#include "common/Event/EventManager.h"
#include "common/Event/Events.h"
#include "toolkit/Async.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroFuture>

#include <memory>

namespace {

// Forty copies of one digit, a hash of valid length; each test uses its own digit, so its tasks
// never meet another test's.
QString hashOf(char digit) {
    return QString(40, QLatin1Char(digit));
}

QString magnet(const QString& hash) {
    return QStringLiteral("magnet:?xt=urn:btih:") + hash;
}

// A successful resolve answer for `hash`, with an id built from its first four characters
// ("r-aaaa" for 'a') and a one-byte result without files.
std::string resolved(const QString& hash) {
    const QJsonObject result{{"id", "r-" + hash.left(4)},
                             {"res", QJsonObject{{"name", "x"},
                                                 {"size", 1},
                                                 {"range", false},
                                                 {"files", QJsonArray{}},
                                                 {"hash", hash}}}};
    return EngineDouble::ok(result);
}

// Reads the "url" field of a recorded request's JSON body; for a torrent task the test expects the
// local .torrent path there.
QString resolvedLink(const ServiceDouble::Request& request) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body))
        .object()
        .value("url")
        .toString();
}

}  // namespace

// The operations on tasks, against the engine's API as a service double: one limit of one
// running task, an empty task table at the start.
class TaskOperationsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void trackerUpdateRunsBehindStartUp();
    void urlTasksAreKeyedByTheirUrl();
    void torrentTaskResolvesItsLocalFile();
    void failedFetchGetsItsAttemptsAgain();
    void recycleBinAndRestore();
    void runningLimitHoldsForResumeAndContinueAll();
    void pauseAllSkipsATaskDeletedMeanwhile();
    void deleteOfATaskTheEngineLost_data();
    void deleteOfATaskTheEngineLost();
    void onlyWrittenContentCanVanish();
    void refreshNotifiesChangesAndLetsFailuresGo();

private:
    void scriptEngine(const QJsonArray& tasks,
                      const std::string& resolve = EngineDouble::refused("no peers"));
    QString storedStatus(const DownloadTask* task);
    DownloadTask* engineTask(const QString& id, char digit, const QString& status,
                             qint64 downloaded = 10, const QString& path = QStringLiteral("/no"));

    QTemporaryDir m_dir;
    QTemporaryDir m_prefs;
    ServiceDouble m_engine;
    QString m_dbPath;
    QString m_downloads;
    QJsonArray m_tasks;
    std::string m_config;
};

// Clears every script and recorded request, so counts checked after this call cover only later
// requests. Any unscripted request answers 200 with an empty success, and the config, task list
// and resolve routes answer as given; resolve is refused by default. m_tasks keeps the list so
// engineTask can append to it.
void TaskOperationsTest::scriptEngine(const QJsonArray& tasks, const std::string& resolve) {
    m_tasks = tasks;
    m_engine.clear();
    m_engine.scriptFallback({200, EngineDouble::ok()});
    m_engine.script("GET", "/api/v1/config", {200, m_config});
    m_engine.script("GET", "/api/v1/tasks", {200, EngineDouble::listReply(tasks)});
    m_engine.script("POST", "/api/v1/resolve", {200, resolve});
}

QString TaskOperationsTest::storedStatus(const DownloadTask* task) {
    // Flushing first makes the manager's pending writes reach the file before a second connection
    // reads it.
    TestApp::await(DownloadManager::instance().flushDatabase());
    // A second connection: it finds the file locked while the manager's own one writes.
    std::optional<QList<TaskRow>> rows;
    // Up to 100 tries, 50 ms apart, about 5 s. If every try throws, rows stays empty and the
    // result is an empty string, which tests read as "no row for this task".
    for (int attempt = 0; !rows && attempt < 100; ++attempt) {
        try {
            TaskDatabase reopened;
            // Opens and then loads on the fresh connection; the TaskDatabase is destroyed at the
            // end of each try.
            rows = TestApp::await([&]() -> QCoro::Task<QList<TaskRow>> {
                QFuture<void> opening = reopened.open(m_dbPath);
                co_await opening;
                QFuture<QList<TaskRow>> loading = reopened.load();
                co_return co_await loading;
            }());
        } catch (const TaskDatabaseError&) {
            QTest::qWait(50);
        }
    }
    for (const TaskRow& row : rows.value_or(QList<TaskRow>()))
        if (row.infohash == task->taskKey()) return row.status;
    return {};
}

// A magnet task of hash `digit`*40 whose engine task `id` is listed with `status`.
DownloadTask* TaskOperationsTest::engineTask(const QString& id, char digit, const QString& status,
                                             qint64 downloaded, const QString& path) {
    const QString hash = hashOf(digit);
    // Starts from m_tasks so engine tasks added earlier in the same test stay listed. The new one
    // has `downloaded` of 1000 bytes, the name "n" plus the digit and the save folder `path`.
    QJsonArray tasks = m_tasks;
    tasks.append(EngineDouble::task(id, magnet(hash), hash, status, downloaded, 1000,
                                    QStringLiteral("n") + digit, path));
    scriptEngine(tasks);
    // The manager creates the task; tests then wait with QTRY for the manager to pick up the
    // listed engine task.
    return TestApp::await(
        DownloadManager::instance().downloadWithMagnet(magnet(hash), "n", Source::Other));
}

void TaskOperationsTest::initTestCase() {
    // Paths derived from HOME then fall inside the temporary folder.
    qputenv("HOME", m_dir.path().toUtf8());
    TestApp::usePreferences(m_prefs);
    m_downloads = m_dir.filePath(QStringLiteral("downloads"));
    QVERIFY(QDir().mkpath(m_downloads));
    m_dbPath = m_dir.filePath(QStringLiteral("_downloads.db"));
    DownloadManager::setDbPath(m_dbPath);
    // Trackers to update, and every list hangs until released.
    QJsonObject config =
        QJsonDocument::fromJson(QByteArray::fromStdString(EngineDouble::config(m_downloads, 1)))
            .object();
    QJsonObject data = config.value("data").toObject();
    QJsonObject extra = data.value("extra").toObject();
    QJsonObject bt = extra.value("bt").toObject();
    bt.insert("autoUpdateTrackers", true);
    extra.insert("bt", bt);
    data.insert("extra", extra);
    config.insert("data", data);
    m_config = QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString();
    scriptEngine({});
    // The trailing true makes the double hold this answer until release(), which lets the first
    // test see init() finish while the trackers are still pending.
    m_engine.script("GET", "/api/v1/proxy",
                    {200, "udp://tracker.test:1/announce\n", "text/plain", true});
    // Must come before init() so the manager sends its requests to m_engine.
    EngineDouble::useStandIn(m_engine);
    TestApp::await(DownloadManager::instance().init());
    QCOMPARE(DownloadManager::instance().maxRunning(), 1);
}

// QtTest runs slots in declaration order, so this runs right after init(). The proxy request is
// seen, but no config PUT happens until release; afterwards exactly one PUT follows and the
// trackers become the single listed line.
void TaskOperationsTest::trackerUpdateRunsBehindStartUp() {
    // Start-up is over while the lists are still on their way.
    QTRY_VERIFY(!m_engine.requests("GET", "/api/v1/proxy").empty());
    QVERIFY(m_engine.requests("PUT", "/api/v1/config").empty());
    m_engine.release();
    QTRY_COMPARE(m_engine.requests("PUT", "/api/v1/config").size(), size_t(1));
    // The manager takes the lists once the engine has answered the request seen here.
    QTRY_COMPARE(DownloadManager::instance().downloaderConfig().protocolConfig.bt.trackers,
                 QStringList{QStringLiteral("udp://tracker.test:1/announce")});
}

void TaskOperationsTest::cleanup() {
    DownloadManager& manager = DownloadManager::instance();
    scriptEngine({});
    // Iterates a copy, since permanent deletion removes tasks from manager.downloadTasks().
    for (DownloadTask* task : QList<DownloadTask*>(manager.downloadTasks()))
        TestApp::await(manager.deleteTaskPermanently(task));
}

void TaskOperationsTest::urlTasksAreKeyedByTheirUrl() {
    DownloadManager& manager = DownloadManager::instance();
    // A URL holding a 40-digit hash is still keyed by the URL and not treated as a magnet.
    const QString withHash = QStringLiteral("http://127.0.0.1:9/get/") + hashOf('a');
    DownloadTask* first = TestApp::await(manager.downloadWithURL("a", withHash));
    QCOMPARE(first->taskKey(), withHash);
    QCOMPARE(first->url(), withHash);
    QVERIFY(first->magnet().isEmpty());
    QCOMPARE(first->engineKey(), withHash);
    // Leading spaces are trimmed, so the same task comes back and no second one is made.
    QCOMPARE(TestApp::await(manager.downloadWithURL("a", QStringLiteral("  ") + withHash)), first);
    DownloadTask* other =
        TestApp::await(manager.downloadWithURL("b", QStringLiteral("http://127.0.0.1:9/b.iso")));
    QVERIFY(other != first);
    QCOMPARE(manager.downloadTasks().size(), 2);
    // The save path ends in the last part of the URL's path.
    QCOMPARE(QFileInfo(other->savepath()).fileName(), QStringLiteral("b.iso"));
    // Its engine task is found by its URL.
    scriptEngine({EngineDouble::task("u-1", withHash, QString(), "running", 1, 10, "get", "/no")});
    QTRY_VERIFY(first->haveTaskInBackend());
    QCOMPARE(first->engineTask()->id, QStringLiteral("u-1"));
    QVERIFY(!other->haveTaskInBackend());
}

void TaskOperationsTest::torrentTaskResolvesItsLocalFile() {
    // A one-file torrent; the hash is whatever MyTorrent computes.
    const QString file = m_dir.filePath(QStringLiteral("t.torrent"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(
            "d4:infod6:lengthi5e4:name5:t.bin12:piece lengthi16384e6:pieces20:"
            "01234567890123456789ee");
    }
    const MyTorrent torrent = TestApp::await(MyTorrent::parse(file));
    DownloadManager& manager = DownloadManager::instance();
    // The resolve answer carries the torrent's own hash so it matches the task.
    scriptEngine({}, resolved(torrent.infoHash()));
    DownloadTask* task = TestApp::await(manager.downloadWithTorrent(torrent));
    QTRY_COMPARE(task->status(), DownloadStatus::FetchMetadataSuccess);
    const auto resolves = m_engine.requests("POST", "/api/v1/resolve");
    QCOMPARE(resolves.size(), size_t(1));
    // The resolve request sends the local .torrent path, not a magnet link.
    QCOMPARE(resolvedLink(resolves[0]), file);
    // The same torrent again, or its hash as a magnet in capitals: the same task.
    QCOMPARE(TestApp::await(manager.downloadWithTorrent(torrent)), task);
    // An upper-case magnet of the same hash finds the task, so hash matching ignores case.
    QCOMPARE(TestApp::await(manager.downloadWithMagnet(magnet(torrent.infoHash().toUpper()), "t",
                                                       Source::Other)),
             task);
    QCOMPARE(manager.downloadTasks().size(), 1);
    QCOMPARE(manager.getDownloadTaskByTorrent(torrent), task);
}

void TaskOperationsTest::failedFetchGetsItsAttemptsAgain() {
    DownloadManager& manager = DownloadManager::instance();
    QElapsedTimer clock;
    clock.start();
    // With the default script, every resolve is refused.
    DownloadTask* task =
        TestApp::await(manager.downloadWithMagnet(magnet(hashOf('b')), "b", Source::Other));
    // A second fetch while the first runs adds no attempts.
    TestApp::await(task->fetchMetadataByDlengine(task->magnet()));
    // Ten requests in all, not twenty: the duplicate fetch joined the running one. The failure is
    // also stored.
    QTRY_COMPARE_WITH_TIMEOUT(task->status(), DownloadStatus::FetchMetadataFailed, 60000);
    QCOMPARE(m_engine.requests("POST", "/api/v1/resolve").size(), size_t(10));
    // Spaced out, not ten at once.
    QVERIFY2(clock.elapsed() >= 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(storedStatus(task), QStringLiteral("DownloadStatus.FetchMetadataFailed"));

    // The next try has all its attempts: the tenth one succeeds.
    scriptEngine({});
    for (int i = 0; i < 8; ++i)
        m_engine.script("POST", "/api/v1/resolve", {200, EngineDouble::refused("no peers")});
    m_engine.script("POST", "/api/v1/resolve", {200, resolved(hashOf('b'))});
    TestApp::await(task->start());
    QTRY_COMPARE_WITH_TIMEOUT(task->status(), DownloadStatus::FetchMetadataSuccess, 60000);
    QCOMPARE(m_engine.requests("POST", "/api/v1/resolve").size(), size_t(10));
}

void TaskOperationsTest::recycleBinAndRestore() {
    DownloadManager& manager = DownloadManager::instance();
    DownloadTask* task = engineTask("t-c", 'c', "running");
    // The engine lists t-c as running, which maps to Downloading.
    QTRY_COMPARE(task->status(), DownloadStatus::Downloading);
    // Recycling pauses the engine task once, stops the watcher following it and stores the new
    // status.
    TestApp::await(manager.deleteTaskToRecycleBin(task));
    QCOMPARE(task->status(), DownloadStatus::InRecycleBin);
    QCOMPARE(m_engine.requests("PUT", "/api/v1/tasks/t-c/pause").size(), size_t(1));
    QVERIFY(!manager.watcher().isFollowed(task));
    QCOMPARE(storedStatus(task), QStringLiteral("DownloadStatus.InRecycleBin"));

    TestApp::await(manager.restoreTask(task));
    // Restoring leaves the task paused, not running.
    QCOMPARE(task->status(), DownloadStatus::Paused);
    QCOMPARE(storedStatus(task), QStringLiteral("DownloadStatus.Paused"));
    // Restoring what is not in the bin changes nothing.
    TestApp::await(manager.restoreTask(task));
    QCOMPARE(m_engine.requests("PUT", "/api/v1/tasks/t-c/pause").size(), size_t(2));
}

void TaskOperationsTest::runningLimitHoldsForResumeAndContinueAll() {
    DownloadManager& manager = DownloadManager::instance();
    // With a limit of 1, the running task fills the only slot, so resuming a paused one is refused
    // without any continue request.
    DownloadTask* running = engineTask("t-d", 'd', "running");
    DownloadTask* paused = engineTask("t-e", 'e', "pause");
    DownloadTask* other = engineTask("t-f", 'f', "pause");
    QTRY_COMPARE(running->status(), DownloadStatus::Downloading);
    QTRY_COMPARE(paused->status(), DownloadStatus::Paused);
    QTRY_COMPARE(other->status(), DownloadStatus::Paused);
    QVERIFY(manager.downloadingTasksExeed());
    TestApp::await(paused->resume());
    QCOMPARE(paused->status(), DownloadStatus::Paused);
    QCOMPARE(m_engine.requests("PUT", "/api/v1/tasks/t-e/continue").size(), size_t(0));

    // Pausing all sends one pause for the running task and frees the slot.
    TestApp::await(manager.pauseAllTasks());
    QCOMPARE(running->status(), DownloadStatus::Paused);
    QCOMPARE(m_engine.requests("PUT", "/api/v1/tasks/t-d/pause").size(), size_t(1));
    QVERIFY(!manager.downloadingTasksExeed());

    // Continue all starts only as many as may run.
    TestApp::await(manager.continueAllTasks({DownloadStatus::Paused}));
    QCOMPARE(manager.getTasksByStatus({DownloadStatus::Downloading}).size(), 1);
    // Exactly one continue is sent across the three tasks.
    size_t continues = 0;
    for (const char* id : {"t-d", "t-e", "t-f"})
        continues +=
            m_engine.requests("PUT", std::string("/api/v1/tasks/") + id + "/continue").size();
    QCOMPARE(continues, size_t(1));
}

void TaskOperationsTest::pauseAllSkipsATaskDeletedMeanwhile() {
    DownloadManager& manager = DownloadManager::instance();
    // The engine's "wait" status maps to IDLE.
    DownloadTask* queued = engineTask("t-q", 'q', "wait");
    QPointer<DownloadTask> running = engineTask("t-r", 'r', "running");
    QTRY_COMPARE(queued->status(), DownloadStatus::IDLE);
    QTRY_COMPARE(running->status(), DownloadStatus::Downloading);
    // The queued one pauses first; while the engine holds that answer, the other is deleted.
    m_engine.script("PUT", "/api/v1/tasks/t-q/pause",
                    {200, EngineDouble::ok(), "application/json", true});
    const auto done = std::make_shared<bool>(false);
    // The flag is passed as an argument rather than captured, because a coroutine lambda's
    // captures do not live in its frame; the shared_ptr keeps the flag alive for both sides.
    Async::runDetached([](std::shared_ptr<bool> finished) -> QCoro::Task<> {
        auto pausing = DownloadManager::instance().pauseAllTasks();
        co_await std::move(pausing);
        *finished = true;
    }(done));
    // pauseAllTasks has reached t-q and now waits on the held answer.
    QTRY_COMPARE(m_engine.requests("PUT", "/api/v1/tasks/t-q/pause").size(), size_t(1));
    TestApp::await(manager.deleteTaskPermanently(running));
    // Running deferred deletes destroys the task, so the QPointer turns null before pauseAllTasks
    // resumes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!running);
    // Releasing the held answer lets pauseAllTasks finish; t-r must not get a pause request.
    m_engine.release();
    QTRY_VERIFY(*done);
    QCOMPARE(queued->status(), DownloadStatus::Paused);
    QVERIFY(m_engine.requests("PUT", "/api/v1/tasks/t-r/pause").empty());
}

void TaskOperationsTest::deleteOfATaskTheEngineLost_data() {
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("deleted");
    // A refusal such as "no task t-g" counts as the engine having lost the task, so the local
    // delete goes on without throwing. Any other refusal throws, and the task and its row are
    // kept.
    QTest::newRow("the engine no longer knows it") << QStringLiteral("no task t-g") << true;
    QTest::newRow("any other refusal") << QStringLiteral("disk busy") << false;
}

void TaskOperationsTest::deleteOfATaskTheEngineLost() {
    QFETCH(QString, refusal);
    QFETCH(bool, deleted);
    DownloadManager& manager = DownloadManager::instance();
    DownloadTask* task = engineTask("t-g", 'g', "pause");
    QTRY_VERIFY(task->haveTaskInBackend());
    m_engine.script("DELETE", "/api/v1/tasks/t-g", {200, EngineDouble::refused(refusal)});
    bool threw = false;
    try {
        TestApp::await(manager.deleteTaskPermanently(task));
    } catch (const std::exception&) {
        threw = true;
    }
    QCOMPARE(threw, !deleted);
    QCOMPARE(manager.downloadTasks().contains(task), !deleted);
    // An empty stored status means the row is gone.
    QCOMPARE(storedStatus(task).isEmpty(), deleted);
    QCOMPARE(m_engine.requests("DELETE", "/api/v1/tasks/t-g").size(), size_t(1));
}

void TaskOperationsTest::onlyWrittenContentCanVanish() {
    const QString kept = m_dir.filePath(QStringLiteral("kept"));
    // The j task's folder is saved under kept as "n" plus 'j', so its content exists; the "gone"
    // folder is never created.
    QVERIFY(QDir().mkpath(kept + QStringLiteral("/nj")));
    DownloadTask* gone = engineTask("t-h", 'h', "pause", 10, m_dir.filePath("gone"));
    DownloadTask* unwritten = engineTask("t-i", 'i', "pause", 0, m_dir.filePath("gone"));
    DownloadTask* present = engineTask("t-j", 'j', "pause", 10, kept);
    DownloadTask* fetching = TestApp::await(
        DownloadManager::instance().downloadWithMagnet(magnet(hashOf('k')), "k", Source::Other));
    for (DownloadTask* task : {gone, unwritten, present}) QTRY_VERIFY(task->haveTaskInBackend());
    // Only the task with written bytes whose content is missing fails. The task with 0 bytes and
    // the one whose folder exists stay paused, and the task still fetching metadata is not failed.
    EventManager::instance().fire<DownloadTaskSaveDirDeletedEvent>();
    QTRY_COMPARE(gone->status(), DownloadStatus::Failed);
    QTRY_COMPARE(storedStatus(gone), QStringLiteral("DownloadStatus.Failed"));
    QCOMPARE(unwritten->status(), DownloadStatus::Paused);
    QCOMPARE(present->status(), DownloadStatus::Paused);
    QVERIFY(fetching->status() != DownloadStatus::Failed);
}

void TaskOperationsTest::refreshNotifiesChangesAndLetsFailuresGo() {
    DownloadManager& manager = DownloadManager::instance();
    DownloadTask* task = engineTask("t-l", 'l', "pause", 100);
    QTRY_COMPARE(task->status(), DownloadStatus::Paused);
    // The engine now lists t-l as running with 200 bytes; resuming makes the watcher follow it and
    // pick up the new count.
    scriptEngine({EngineDouble::task("t-l", magnet(hashOf('l')), hashOf('l'), "running", 200, 1000,
                                     "nl", "/no")});
    TestApp::await(task->resume());
    QVERIFY(manager.watcher().isFollowed(task));
    QTRY_COMPARE(task->downloadedBytes(), 200);
    // The same answer again: nothing changed, nothing notifies.
    QSignalSpy bytes(task, &DownloadTask::downloadedBytesChanged);
    QSignalSpy status(task, &DownloadTask::statusChanged);
    QSignalSpy refreshed(&manager.watcher(), &TaskWatcher::refreshed);
    // At least two refreshes with identical answers raise no byte or status signals.
    QTRY_VERIFY(refreshed.size() >= 2);
    QCOMPARE(bytes.size(), 0);
    QCOMPARE(status.size(), 0);

    // An engine "error" maps to Failed, after which the watcher stops following the task.
    scriptEngine({EngineDouble::task("t-l", magnet(hashOf('l')), hashOf('l'), "error", 200, 1000,
                                     "nl", "/no")});
    QTRY_COMPARE(task->status(), DownloadStatus::Failed);
    QTRY_VERIFY(!manager.watcher().isFollowed(task));
}

QTEST_MAIN(TaskOperationsTest)
#include "tst_task_operations.moc"
