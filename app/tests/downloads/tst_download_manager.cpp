/*
 * Runs the download manager through one init against a scripted engine service and a database
 * seeded with an earlier run's rows. It then checks load rules, refresh traffic, row storage,
 * success and start reports, and save-path naming. The slots run in their declared order on one
 * shared manager, and several leave hashE downloading and followed for the cases after them. Each
 * case rescripts the engine with scriptEngine, which also drops recorded requests. Stored rows are
 * read back through a separately opened database after drain, so only what reached the file is
 * compared.
 */
#include "Core/Download/Database/TaskDatabase.h"
#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/SavePath.h"
#include "EngineDouble.h"
#include "Global.h"
#include "TestApp.h"
#include "toolkit/Async.h"

#include <QDir>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroFuture>

namespace {
// Each hash repeats one character forty times; tasks are keyed by the magnet link built from it.
const QString hashA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString hashB = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
const QString hashC = QStringLiteral("cccccccccccccccccccccccccccccccccccccccc");
const QString hashD = QStringLiteral("dddddddddddddddddddddddddddddddddddddddd");
const QString hashE = QStringLiteral("eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee");
const QString hashF = QStringLiteral("ffffffffffffffffffffffffffffffffffffffff");

QString magnet(const QString& hash) {
    return QStringLiteral("magnet:?xt=urn:btih:") + hash;
}

// Opens its own TaskDatabase on the file and loads every row, so checks see what was written, not
// the manager's memory.
QList<TaskRow> rowsIn(const QString& path) {
    TaskDatabase reopened;
    TestApp::await([&]() -> QCoro::Task<> {
        QFuture<void> opening = reopened.open(path);
        co_await opening;
    }());
    return TestApp::await([&]() -> QCoro::Task<QList<TaskRow>> {
        QFuture<QList<TaskRow>> loading = reopened.load();
        co_return co_await loading;
    }());
}

// infohash holds the whole magnet link, so callers pass magnet(hash); the result is empty when no
// row matches.
QList<TaskRow> rowsOf(const QList<TaskRow>& rows, const QString& key) {
    QList<TaskRow> found;
    for (const TaskRow& row : rows)
        if (row.infohash == key) found << row;
    return found;
}

// Null when the manager lists no task under that key.
DownloadTask* listed(const QString& key) {
    return DownloadManager::instance().getDownloadTaskByMag(key);
}
}  // namespace

class DownloadManagerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void loadAppliesTheRulesWithOneListQuery();
    void verdictsSurviveRefreshes();
    void oneTaskChangeIsOneRowChange();
    void ticksAskForTheActiveTasksAlone();
    void rowIdentity();
    void duplicateKeysGiveOneTask();
    void refusedPauseAndResumeChangeNothing();
    void completedIsNeverResumed();
    void configIsTakenOnceTheEngineAccepts();
    void successIsReportedForAFinishThisRunSaw();
    void finishBetweenTwoRefreshesReportsItsStartFirst();
    void refreshesShareOneQuery();
    void stalledListKeepsOneInFlight();
    void nothingFollowedSendsNothing();
    void hostileNamesStayInTheFolder_data();
    void hostileNamesStayInTheFolder();
    void freeSavePath();

private:
    void scriptEngine(const QJsonArray& tasks);
    void drain();

    QTemporaryDir m_dir;
    QTemporaryDir m_prefs;
    ServiceDouble m_engine;
    ServiceDouble m_service;
    int m_uncaught = 0;
    QString m_dbPath;
    QString m_downloads;
};

// clear drops earlier scripts and recorded requests, so query counts start again from zero; any
// request left unscripted gets an ok envelope.
void DownloadManagerTest::scriptEngine(const QJsonArray& tasks) {
    m_engine.clear();
    m_engine.scriptFallback({200, EngineDouble::ok()});
    m_engine.script("GET", "/api/v1/config", {200, EngineDouble::config(m_downloads, 3)});
    m_engine.script("GET", "/api/v1/tasks", {200, EngineDouble::listReply(tasks)});
}

void DownloadManagerTest::drain() {
    // A store is queued on the database thread once its caller ran; let them all reach it.
    QTest::qWait(50);
    // flushDatabase then waits until the database thread has written them.
    TestApp::await(DownloadManager::instance().flushDatabase());
}

void DownloadManagerTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    qputenv("HOME", m_dir.path().toUtf8());
    TestApp::usePreferences(m_prefs);
    m_downloads = m_dir.filePath(QStringLiteral("downloads"));
    QDir().mkpath(m_downloads);
    m_dbPath = m_dir.filePath(QStringLiteral("_downloads.db"));
    // Must be set before init opens the database.
    DownloadManager::setDbPath(m_dbPath);

    // The stored tasks of an earlier run.
    {
        TaskDatabase stored;
        // Name and save path come from the first four characters of the hash; createAt is checked
        // after load.
        const auto row = [](const QString& key, const QString& status, const QString& source) {
            TaskRow r;
            r.name = key.left(4);
            r.infohash = magnet(key);
            r.savepath = QStringLiteral("/nowhere/") + key.left(4);
            r.createAt = 1714552200123;
            r.status = status;
            r.source = source;
            return r;
        };
        // One row per load rule: hashA appears twice with different status and source, hashE has
        // an empty source, and hashF has an unknown status and source.
        const QList<TaskRow> rows{
            row(hashA, "DownloadStatus.Completed", "Source.Tarvio"),
            row(hashB, "DownloadStatus.InRecycleBin", "Source.Other"),
            row(hashC, "DownloadStatus.Failed", "Source.Other"),
            row(hashD, "DownloadStatus.FetchingMetadata", "Source.Other"),
            row(hashE, "DownloadStatus.Downloading", ""),
            row(hashF, "DownloadStatus.Bogus", "Source.Weird"),
            row(hashA, "DownloadStatus.Paused", "Source.Other"),
        };
        TestApp::await([&]() -> QCoro::Task<> {
            QFuture<void> opening = stored.open(m_dbPath);
            co_await opening;
            for (const TaskRow& r : rows) {
                QFuture<qint64> inserting = stored.insert(r);
                co_await inserting;
            }
        }());
    }
    // The engine knows every hash but hashF: a is done, b to d run at 10 of 1000 bytes, and e runs
    // at 100.
    const auto running = [](const QString& id, const QString& key, qint64 done) {
        return EngineDouble::task(id, magnet(key), key, "running", done, 1000, key.left(4),
                                  "/nowhere");
    };
    scriptEngine(
        {EngineDouble::task("t-a", magnet(hashA), hashA, "done", 1000, 1000, "aaaa", "/nowhere"),
         running("t-b", hashB, 10), running("t-c", hashC, 10), running("t-d", hashD, 10),
         running("t-e", hashE, 100)});
    // Makes the engine that the manager starts answer from m_engine.
    EngineDouble::useStandIn(m_engine);
    // Start reports find no such path (404 without an envelope); success reports are taken.
    Global::releaseURL = QString::fromStdString(m_service.apiUrl());
    m_service.script("GET", "/api/report/download_success/",
                     {200, R"({"statusCode":200,"msg":""})"});
    // Counts errors that escape detached work; a later case expects none, although every start
    // report gets a 404.
    Async::setUncaughtHandler([this](const QString& what) {
        ++m_uncaught;
        qWarning() << "uncaught:" << what;
    });
    // The run's one init; every case below works on the tasks it loaded.
    TestApp::await(DownloadManager::instance().init());
}

void DownloadManagerTest::loadAppliesTheRulesWithOneListQuery() {
    // Init read the engine's task list once, however many rows it matched.
    QCOMPARE(EngineDouble::listQueries(m_engine), size_t(1));
    DownloadManager& manager = DownloadManager::instance();
    QCOMPARE(manager.downloadTasks().size(), 6);  // the second row of hashA is not listed
    // Of hashA's duplicate rows the first wins: Completed and Tarvio, not the later Paused and
    // Other.
    QCOMPARE(listed(magnet(hashA))->status(), DownloadStatus::Completed);
    QCOMPARE(listed(magnet(hashA))->source(), Source::Tarvio);
    QCOMPARE(listed(magnet(hashB))->status(), DownloadStatus::InRecycleBin);
    QCOMPARE(listed(magnet(hashC))->status(), DownloadStatus::Failed);
    // Engine and row agree on downloading, and the empty source is read as Other.
    QCOMPARE(listed(magnet(hashE))->status(), DownloadStatus::Downloading);
    QCOMPARE(listed(magnet(hashE))->source(), Source::Other);
    // An unknown status or source falls back to Paused and Other, though hashF has no engine task
    // at all.
    QCOMPARE(listed(magnet(hashF))->status(), DownloadStatus::Paused);
    QCOMPARE(listed(magnet(hashF))->source(), Source::Other);
    // The stored millisecond timestamp comes back exactly.
    QCOMPARE(listed(magnet(hashA))->createAt().toMSecsSinceEpoch(), 1714552200123);
    // Fetching metadata at the last exit: paused, once, through the engine.
    QTRY_COMPARE(listed(magnet(hashD))->status(), DownloadStatus::Paused);
    // Exactly one pause request went out for it.
    QCOMPARE(m_engine.requests("PUT", "/api/v1/tasks/t-d/pause").size(), size_t(1));
    // Binned and failed at the last exit, yet running in the engine (a kill -9): paused there,
    // so that they hold no running slot unseen.
    QTRY_COMPARE(m_engine.requests("PUT", "/api/v1/tasks/t-b/pause").size(), size_t(1));
    QTRY_COMPARE(m_engine.requests("PUT", "/api/v1/tasks/t-c/pause").size(), size_t(1));
    // Pausing them in the engine leaves the stored verdicts as they were.
    QCOMPARE(listed(magnet(hashB))->status(), DownloadStatus::InRecycleBin);
    QCOMPARE(listed(magnet(hashC))->status(), DownloadStatus::Failed);
    // The engine's downloads are followed; finished, binned and failed ones are not.
    QVERIFY(manager.watcher().isFollowed(listed(magnet(hashE))));
    QVERIFY(!manager.watcher().isFollowed(listed(magnet(hashA))));
}

void DownloadManagerTest::verdictsSurviveRefreshes() {
    // Three periods plus a margin, while the engine still reports b, c and e running at every
    // refresh.
    QTest::qWait(3 * TaskWatcher::periodMs + 300);
    QVERIFY(EngineDouble::listQueries(m_engine) >= 3);
    QCOMPARE(listed(magnet(hashB))->status(), DownloadStatus::InRecycleBin);
    QCOMPARE(listed(magnet(hashC))->status(), DownloadStatus::Failed);
    QCOMPARE(listed(magnet(hashE))->status(), DownloadStatus::Downloading);
    drain();
    const QList<TaskRow> rows = rowsIn(m_dbPath);
    QCOMPARE(rowsOf(rows, magnet(hashB)).constFirst().status, "DownloadStatus.InRecycleBin");
    QCOMPARE(rowsOf(rows, magnet(hashC)).constFirst().status, "DownloadStatus.Failed");
    // hashF's unknown stored status was rewritten as Paused.
    QCOMPARE(rowsOf(rows, magnet(hashF)).constFirst().status, "DownloadStatus.Paused");
}

void DownloadManagerTest::oneTaskChangeIsOneRowChange() {
    DownloadTaskListModel* model = DownloadManager::instance().taskModel();
    DownloadTask* task = listed(magnet(hashE));
    // Row index taken before the change; every dataChanged below must cover this row alone.
    const int row = model->rowOf(task);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    // Rescripts the list with t-e alone, at 500 of 1000 bytes, in the given status.
    const auto engineSays = [this](const char* status) {
        scriptEngine({EngineDouble::task("t-e", magnet(hashE), hashE, status, 500, 1000, "eeee",
                                         "/nowhere")});
    };
    // The status is what the page's filters select by: its change is the row's change.
    engineSays("pause");
    QTRY_COMPARE(task->status(), DownloadStatus::Paused);
    QVERIFY(!changed.isEmpty());
    bool sawStatus = false;
    for (const auto& args : changed) {
        const auto from = args.at(0).toModelIndex(), to = args.at(1).toModelIndex();
        QCOMPARE(from.row(), row);
        QCOMPARE(to.row(), row);
        // At least one signal names StatusRole among its roles.
        sawStatus |= args.at(2).value<QList<int>>().contains(DownloadTaskListModel::StatusRole);
    }
    QVERIFY(sawStatus);
    // The status change updates the row in place, without a model reset.
    QCOMPARE(reset.size(), 0);
    QCOMPARE(
        model->data(model->index(row), DownloadTaskListModel::StatusRole).value<DownloadStatus>(),
        DownloadStatus::Paused);
    // Running again for the cases after this one.
    engineSays("running");
    // Downloading again because the list now says running.
    TestApp::await(task->resume());
    QCOMPARE(task->status(), DownloadStatus::Downloading);
}

void DownloadManagerTest::ticksAskForTheActiveTasksAlone() {
    DownloadManager& manager = DownloadManager::instance();
    DownloadTaskListModel* model = manager.taskModel();
    DownloadTask* task = listed(magnet(hashE));
    QVERIFY(manager.watcher().isFollowed(task));
    const auto engineE = [](const QString& status, qint64 done) {
        return EngineDouble::task("t-e", magnet(hashE), hashE, status, done, 1000, "eeee",
                                  "/nowhere");
    };
    const QJsonObject finishedA =
        EngineDouble::task("t-a", magnet(hashA), hashA, "done", 1000, 1000, "aaaa", "/nowhere");
    // The whole list and the active one differ, so the row shows which one a tick read.
    scriptEngine({finishedA, engineE("running", 600)});
    // The filtered target is scripted apart from the whole list, with 700 against 600 bytes, so
    // the bytes show which reply a tick used.
    m_engine.script("GET", "/api/v1/tasks?status=ready&status=running&status=wait",
                    {200, EngineDouble::listReply({engineE("running", 700)})});
    QTRY_COMPARE(task->downloadedBytes(), 700);
    // Every list request since the rescript carried the active-status filter.
    for (const auto& asked : m_engine.requests("GET", "/api/v1/tasks"))
        QCOMPARE(asked.target, "/api/v1/tasks?status=ready&status=running&status=wait");

    // The same answer again: no row, and no task, says it changed.
    QSignalSpy rows(model, &QAbstractItemModel::dataChanged);
    QSignalSpy engineTask(task, &DownloadTask::engineTaskChanged);
    const size_t seen = EngineDouble::listQueries(m_engine);
    // Two more refreshes with the same reply, yet neither a row signal nor engineTaskChanged
    // fires.
    QTRY_VERIFY(EngineDouble::listQueries(m_engine) >= seen + 2);
    QCOMPARE(rows.size(), 0);
    QCOMPARE(engineTask.size(), 0);

    // Paused in the engine: the active list leaves it out, and the whole list of the same tick
    // says how it stands.
    scriptEngine({finishedA, engineE("pause", 700)});
    m_engine.script("GET", "/api/v1/tasks?status=ready&status=running&status=wait",
                    {200, EngineDouble::listReply({})});
    // The filtered list lacks t-e, so the same tick reads the whole list, which reports pause. The
    // task turns paused, stays known to the engine and is no longer followed.
    QTRY_COMPARE(task->status(), DownloadStatus::Paused);
    QVERIFY(task->haveTaskInBackend());
    QVERIFY(!manager.watcher().isFollowed(task));
    const auto asked = m_engine.requests("GET", "/api/v1/tasks");
    QVERIFY(asked.size() >= 2);
    // The last two requests are the filtered query and then the whole list with an empty query.
    QCOMPARE(asked.back().target, "/api/v1/tasks?");
    QCOMPARE(asked.at(asked.size() - 2).target,
             "/api/v1/tasks?status=ready&status=running&status=wait");

    // Running again, as the tests after this one take it.
    scriptEngine({finishedA, engineE("running", 700)});
    // Resumed so the cases after this find hashE downloading and followed.
    TestApp::await(task->resume());
    QCOMPARE(task->status(), DownloadStatus::Downloading);
    QVERIFY(manager.watcher().isFollowed(task));
}

void DownloadManagerTest::rowIdentity() {
    DownloadManager& manager = DownloadManager::instance();
    const QString hash = QStringLiteral("1111111111111111111111111111111111111111");
    // A refused resolve leaves the new task without an engine task.
    m_engine.script("POST", "/api/v1/resolve", {200, EngineDouble::refused("no peers")});
    DownloadTask* task =
        TestApp::await(manager.downloadWithMagnet(magnet(hash), "one", Source::Other));
    // Two stores without waiting, on top of the creation's own: one row.
    Async::runDetached(manager.saveTaskState(task));
    Async::runDetached(manager.saveTaskState(task));
    drain();
    QCOMPARE(rowsOf(rowsIn(m_dbPath), magnet(hash)).size(), 1);

    // The engine saved it under a free name of its own.
    scriptEngine(
        {EngineDouble::task("t-1", magnet(hash), hash, "running", 1, 10, "one (1)", m_downloads)});
    // scriptEngine dropped the refused resolve, so it is scripted again.
    m_engine.script("POST", "/api/v1/resolve", {200, EngineDouble::refused("no peers")});
    QTRY_COMPARE(task->name(), QStringLiteral("one (1)"));
    // The save path joins the engine's folder and the engine's name.
    QCOMPARE(task->savepath(), m_downloads + QStringLiteral("/one (1)"));
    TestApp::await(manager.saveToDB(task));
    drain();
    const QList<TaskRow> renamed = rowsOf(rowsIn(m_dbPath), magnet(hash));
    QCOMPARE(renamed.size(), 1);
    QCOMPARE(renamed.constFirst().name, QStringLiteral("one (1)"));

    // QPointer turns null once the task object is deleted.
    const QPointer<DownloadTask> freed(task);
    TestApp::await(manager.deleteTaskPermanently(task));
    // Deleted for good: the task object goes too.
    QTRY_VERIFY(!freed);
    drain();
    QCOMPARE(rowsOf(rowsIn(m_dbPath), magnet(hash)).size(), 0);
    // The engine task was deleted exactly once, and the key is no longer listed.
    QCOMPARE(m_engine.requests("DELETE", "/api/v1/tasks/t-1").size(), size_t(1));
    QVERIFY(!listed(magnet(hash)));
}

void DownloadManagerTest::duplicateKeysGiveOneTask() {
    DownloadManager& manager = DownloadManager::instance();
    const QString hash = QStringLiteral("abcdef0123456789abcdef0123456789abcdef01");
    scriptEngine({});
    // A successful resolve carrying the lower-case hash and engine id r-1.
    const QJsonObject resolved{{"id", "r-1"},
                               {"res", QJsonObject{{"name", "x"},
                                                   {"size", 1},
                                                   {"range", false},
                                                   {"files", QJsonArray{}},
                                                   {"hash", hash}}}};
    m_engine.script("POST", "/api/v1/resolve", {200, EngineDouble::ok(resolved)});
    DownloadTask* upper = nullptr;
    DownloadTask* lower = nullptr;
    // Parameters, not captures: the coroutine outlives the lambda object.
    const auto startUpper = [](DownloadManager* m, QString link,
                               DownloadTask** out) -> QCoro::Task<> {
        *out = co_await m->downloadWithMagnet(link, "x", Source::Other);
    };
    // The upper-case link starts detached and the lower-case one is awaited at once, so both are
    // in flight together.
    Async::runDetached(startUpper(&manager, magnet(hash.toUpper()), &upper));
    lower = TestApp::await(manager.downloadWithMagnet(magnet(hash), "x", Source::Other));
    QTRY_VERIFY(upper);
    // Both calls give the same task, keyed by the lower-case link, with one resolve request and
    // one stored row.
    QCOMPARE(upper, lower);
    QCOMPARE(lower->taskKey(), magnet(hash));
    QTRY_COMPARE(lower->status(), DownloadStatus::FetchMetadataSuccess);
    QCOMPARE(m_engine.requests("POST", "/api/v1/resolve").size(), size_t(1));
    drain();
    QCOMPARE(rowsOf(rowsIn(m_dbPath), magnet(hash)).size(), 1);
}

void DownloadManagerTest::refusedPauseAndResumeChangeNothing() {
    DownloadManager& manager = DownloadManager::instance();
    DownloadTask* task = listed(magnet(hashE));
    scriptEngine({EngineDouble::task("t-e", magnet(hashE), hashE, "running", 500, 1000, "eeee",
                                     "/nowhere")});
    QTRY_VERIFY(task->haveTaskInBackend());
    drain();
    const QString storedBefore = rowsOf(rowsIn(m_dbPath), magnet(hashE)).constFirst().status;
    // A refused pause leaves the status, the following and the stored row as they were.
    m_engine.script("PUT", "/api/v1/tasks/t-e/pause", {200, EngineDouble::refused("busy")});
    TestApp::await(task->pause());
    QCOMPARE(task->status(), DownloadStatus::Downloading);
    QVERIFY(manager.watcher().isFollowed(task));
    drain();
    QCOMPARE(rowsOf(rowsIn(m_dbPath), magnet(hashE)).constFirst().status, storedBefore);

    // Paused by the engine; continuing is then refused.
    scriptEngine(
        {EngineDouble::task("t-e", magnet(hashE), hashE, "pause", 500, 1000, "eeee", "/nowhere")});
    QTRY_COMPARE(task->status(), DownloadStatus::Paused);
    // The continue request goes out once; after its refusal the task stays paused.
    m_engine.script("PUT", "/api/v1/tasks/t-e/continue", {200, EngineDouble::refused("busy")});
    TestApp::await(task->resume());
    QCOMPARE(m_engine.requests("PUT", "/api/v1/tasks/t-e/continue").size(), size_t(1));
    QCOMPARE(task->status(), DownloadStatus::Paused);
}

void DownloadManagerTest::completedIsNeverResumed() {
    DownloadTask* task = listed(magnet(hashA));
    QCOMPARE(task->status(), DownloadStatus::Completed);
    scriptEngine({});
    TestApp::await(task->resume());
    // Resuming a completed task sends no continue request.
    QCOMPARE(m_engine.requests("PUT", "/api/v1/tasks/t-a/continue").size(), size_t(0));
    QCOMPARE(task->status(), DownloadStatus::Completed);
}

void DownloadManagerTest::configIsTakenOnceTheEngineAccepts() {
    DownloadManager& manager = DownloadManager::instance();
    const int before = manager.maxRunning();
    scriptEngine({});
    // A refused config write comes back as an exception from setDownloadTasks and maxRunning keeps
    // its value; once the engine accepts, the new value is taken.
    m_engine.script("PUT", "/api/v1/config", {200, EngineDouble::refused("read-only")});
    bool refused = false;
    try {
        TestApp::await(manager.setDownloadTasks(before + 4));
    } catch (const std::exception&) {
        refused = true;
    }
    QVERIFY(refused);
    QCOMPARE(manager.maxRunning(), before);
    scriptEngine({});
    TestApp::await(manager.setDownloadTasks(before + 4));
    QCOMPARE(manager.maxRunning(), before + 4);
    // Restores the earlier value for later cases.
    TestApp::await(manager.setDownloadTasks(before));
}

void DownloadManagerTest::successIsReportedForAFinishThisRunSaw() {
    DownloadTask* task = listed(magnet(hashE));
    // Running again, and seen running by this run's refresh.
    scriptEngine({EngineDouble::task("t-e", magnet(hashE), hashE, "running", 900, 1000, "eeee",
                                     "/nowhere")});
    TestApp::await(task->resume());
    QCOMPARE(task->status(), DownloadStatus::Downloading);
    const size_t seen = EngineDouble::listQueries(m_engine);
    // Waits for more than one extra list query, so at least one full refresh saw t-e running at
    // 900 of 1000 bytes before it is scripted done.
    QTRY_VERIFY(EngineDouble::listQueries(m_engine) > seen + 1);
    QCOMPARE(task->downloadedBytes(), 900);
    scriptEngine(
        {EngineDouble::task("t-e", magnet(hashE), hashE, "done", 1000, 1000, "eeee", "/nowhere"),
         EngineDouble::task("t-a", magnet(hashA), hashA, "done", 1000, 1000, "aaaa", "/nowhere")});
    QTRY_COMPARE(task->status(), DownloadStatus::Completed);
    QTRY_COMPARE(m_service.requests("GET", "/api/report/download_success/").size(), size_t(1));
    const auto report = m_service.requests("GET", "/api/report/download_success/").front();
    // The infohash query holds the bare hash, not the magnet link.
    QCOMPARE(*report.queryValue("infohash"), hashE.toStdString());
    // Finished: no longer followed, and nothing reported twice.
    QVERIFY(!DownloadManager::instance().watcher().isFollowed(task));
    // One more period with a margin, and still a single report.
    QTest::qWait(TaskWatcher::periodMs + 200);
    QCOMPARE(m_service.requests("GET", "/api/report/download_success/").size(), size_t(1));
    // The start went out once, past 5 %, and failed quietly.
    size_t startsOfE = 0;
    for (const auto& start : m_service.requests("POST", "/api/report/download_start/"))
        startsOfE += start.body.find(hashE.toStdString()) != std::string::npos;
    QCOMPARE(startsOfE, size_t(1));
    QCOMPARE(m_uncaught, 0);
}

void DownloadManagerTest::finishBetweenTwoRefreshesReportsItsStartFirst() {
    DownloadTask* task = listed(magnet(hashF));
    // Seen running below 5 %, then done at the next refresh: never seen past 5 %.
    scriptEngine(
        {EngineDouble::task("t-f", magnet(hashF), hashF, "running", 20, 1000, "ffff", "/nowhere")});
    // hashF was loaded paused and not followed, so it is followed by hand.
    DownloadManager::instance().watcher().follow(task);
    QTRY_COMPARE(task->status(), DownloadStatus::Downloading);
    QCOMPARE(task->downloadedBytes(), 20);
    scriptEngine(
        {EngineDouble::task("t-f", magnet(hashF), hashF, "done", 1000, 1000, "ffff", "/nowhere")});
    QTRY_COMPARE(task->status(), DownloadStatus::Completed);
    // Lists hashF's reports in the order m_service received them: a start matched in the body, a
    // success matched in the target.
    const auto reportsOfF = [this] {
        QStringList seen;
        for (const auto& request : m_service.requests()) {
            if (request.path == "/api/report/download_start/" &&
                request.body.find(hashF.toStdString()) != std::string::npos)
                seen << QStringLiteral("start");
            if (request.path == "/api/report/download_success/" &&
                request.target.find(hashF.toStdString()) != std::string::npos)
                seen << QStringLiteral("success");
        }
        return seen;
    };
    // The start comes before the success although no refresh saw the task past 5 %, and neither is
    // sent again.
    QTRY_COMPARE(reportsOfF(), (QStringList{"start", "success"}));
    QTest::qWait(TaskWatcher::periodMs + 200);
    QCOMPARE(reportsOfF(), (QStringList{"start", "success"}));
}

void DownloadManagerTest::refreshesShareOneQuery() {
    DownloadManager& manager = DownloadManager::instance();
    scriptEngine({});
    // Resolves that never settle keep all 50 tasks waiting for their engine tasks.
    m_engine.script("POST", "/api/v1/resolve", {200, EngineDouble::refused("no peers")});
    for (int i = 0; i < 50; ++i) {
        // Pads i to 40 characters with '9' on the left: 7 gives 39 nines then 7, and 12 gives 38
        // nines then 12, so all 50 hashes differ.
        const QString hash = QStringLiteral("%1").arg(i, 40, 10, QLatin1Char('9'));
        TestApp::await(manager.downloadWithMagnet(magnet(hash), hash, Source::Other));
    }
    QVERIFY(manager.watcher().followedCount() >= 50);
    const size_t before = EngineDouble::listQueries(m_engine);
    QTest::qWait(5 * TaskWatcher::periodMs);
    // At most six list queries over five periods, about one per tick however many tasks are
    // followed.
    QVERIFY2(EngineDouble::listQueries(m_engine) - before <= 6,
             qPrintable(QString::number(EngineDouble::listQueries(m_engine) - before)));
}

void DownloadManagerTest::stalledListKeepsOneInFlight() {
    m_engine.clear();
    m_engine.scriptFallback({200, EngineDouble::ok()});
    // The fourth field holds the reply until release is called.
    m_engine.script("GET", "/api/v1/tasks",
                    {200, EngineDouble::listReply({}), "application/json", true});
    QTest::qWait(4 * TaskWatcher::periodMs);
    // While that query is unanswered, no tick sends another.
    QCOMPARE(EngineDouble::listQueries(m_engine), size_t(1));
    // Once the stalled one is answered, the next tick asks again.
    m_engine.release();
    QTRY_VERIFY(EngineDouble::listQueries(m_engine) >= 2);
}

void DownloadManagerTest::nothingFollowedSendsNothing() {
    // With nothing followed, three periods pass without a single list query.
    DownloadManager::instance().watcher().unfollowAll();
    scriptEngine({});
    QTest::qWait(3 * TaskWatcher::periodMs);
    QCOMPARE(EngineDouble::listQueries(m_engine), size_t(0));
}

void DownloadManagerTest::hostileNamesStayInTheFolder_data() {
    QTest::addColumn<QString>("name");
    // Each name tries to leave the folder, or is empty, a dot path, backslashes or control
    // characters.
    QTest::newRow("parent") << "../../etc/passwd";
    QTest::newRow("absolute") << "/etc/passwd";
    QTest::newRow("inner parent") << "a/../../b";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("dot") << ".";
    QTest::newRow("empty") << "";
    QTest::newRow("backslashes") << "..\\..\\x";
    QTest::newRow("control") << QString::fromUtf8("a\nb\x01");
}

void DownloadManagerTest::hostileNamesStayInTheFolder() {
    QFETCH(QString, name);
    // The result must lie inside the folder and directly in it, not in a subfolder.
    const QString path = DownloadManager::getNewSavePath(m_downloads, name);
    QVERIFY2(SavePath::isInside(m_downloads, path), qPrintable(path));
    QCOMPARE(QFileInfo(path).dir().path(), QDir::cleanPath(m_downloads));
    // Joining the name once more onto the result must still stay inside.
    const QString twice = SavePath::join(path, name);
    QVERIFY2(SavePath::isInside(m_downloads, twice), qPrintable(twice));
}

void DownloadManagerTest::freeSavePath() {
    QTemporaryDir folder;
    const auto touch = [&](const QString& name) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    };
    // a.mkv to a(2).mkv, abc and .hidden exist as files, and d.iso exists as a folder.
    touch("a.mkv");
    touch("a(1).mkv");
    touch("a(2).mkv");
    touch("abc");
    touch(".hidden");
    QDir(folder.path()).mkdir("d.iso");
    // The first free number, 3, goes before the extension.
    QCOMPARE(DownloadManager::getNewSavePath(folder.path(), "a.mkv"), folder.filePath("a(3).mkv"));
    QCOMPARE(DownloadManager::getNewSavePath(folder.path(), "abc"), folder.filePath("abc(1)"));
    // A name that starts with a dot counts as all extension, so the number comes first.
    QCOMPARE(DownloadManager::getNewSavePath(folder.path(), ".hidden"),
             folder.filePath("(1).hidden"));
    // A folder of that name does not make the name taken.
    QCOMPARE(DownloadManager::getNewSavePath(folder.path(), "d.iso"), folder.filePath("d.iso"));
}

QTEST_MAIN(DownloadManagerTest)
#include "tst_download_manager.moc"
