/*
 * Runs an end-to-end download check as one executable with two roles, and main picks the role by
 * whether ROAD_RESTART is set. DownloadRoadTest builds a private home, a scripted service double,
 * a tracker and a throttled seeder. It then drives a magnet through metadata, the file dialog,
 * pause, resume and completion, and starts two more downloads before shutting the manager down. It
 * then runs itself again with the database path and three magnets in the environment. That child
 * runs RestartRun, which reloads the table, checks each task's state and deletes all three tasks
 * with their files. QTest runs each class's slots in declaration order, and later slots share
 * member state with earlier ones and refuse to go on when those failed.
 */
#include "Core/Download/Database/TaskDatabase.h"
#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Global.h"
#include "MyApp.h"
#include "Seeder.h"
#include "ServiceDouble.h"
#include "TestApp.h"
#include "Tracker.h"
#include "pages/DownloadScreen/DownloadController.h"
#include "toolkit/Async.h"
#include "toolkit/Router.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <optional>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

// A magnet's whole road through the real engine: its peers come only from the tracker list that
// the subscription fetches from the service double. The restart is a second process of this
// executable on the same folders and task table; the client quits it with one download still
// running and one paused by the user.

namespace {

// Generous: the machine may be busy building.
constexpr int longWait = 120000;
// Each path is scripted on the double in initTestCase and used again to count the requests it
// received; listPath is also appended to the double's root to form the subscription URL.
constexpr const char* listPath = "/lists/raw/master/trackers.txt";
constexpr const char* startPath = "/api/report/download_start/";
constexpr const char* successPath = "/api/report/download_success/";

// qEnvironmentVariable gives an empty string for an unset name, so a missing variable becomes an
// empty path or key.
QString env(const char* name) {
    return qEnvironmentVariable(name);
}

// Opens a separate TaskDatabase on the file, so the rows show what reached disk rather than what
// the manager holds in memory. The open must finish before load is awaited.
QList<TaskRow> rowsIn(const QString& path) {
    TaskDatabase reopened;
    return TestApp::await([&]() -> QCoro::Task<QList<TaskRow>> {
        QFuture<void> opening = reopened.open(path);
        co_await opening;
        QFuture<QList<TaskRow>> loading = reopened.load();
        co_return co_await loading;
    }());
}

// Looks a task up in the engine's own list by engine id; nullopt when the engine no longer has it.
std::optional<api::Task> engineTask(const QString& id) {
    for (const api::Task& task : TestApp::engineTasks())
        if (task.id == id) return task;
    return std::nullopt;
}

// True once the announce URL from the fetched subscription list is in the engine's BitTorrent
// tracker configuration.
bool engineHasTracker(const QString& announce) {
    return TestApp::await(api::getConfig()).protocolConfig.bt.trackers.contains(announce);
}

// The infohash column is compared with a task key, which for these magnet tasks is the whole link.
std::optional<TaskRow> rowOf(const QList<TaskRow>& rows, const QString& key) {
    for (const TaskRow& row : rows)
        if (row.infohash == key) return row;
    return std::nullopt;
}

// nullptr when no task in the manager has that key.
DownloadTask* listedTask(const QString& key) {
    for (DownloadTask* task : DownloadManager::instance().downloadTasks())
        if (task->taskKey() == key) return task;
    return nullptr;
}

// An unreadable or missing file gives an empty array.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parts of the set-up that both runs share, handed to the second through its environment.
void startClient(const QString& dbPath) {
    // Set before init, from a variable that the first run puts into its own environment and the
    // child inherits.
    Global::releaseURL = env("ROAD_SERVICE");
    DownloadManager::setDbPath(dbPath);
    TestApp::await(DownloadManager::instance().init());
}

}  // namespace

// The first run, with every fixture; ends by running the restart in a second process.
class DownloadRoadTest : public QObject {
    Q_OBJECT
private slots:
    // The order matters: the second slot expects the first's single task, and the third checks
    // m_firstRunDone, which only the second sets.
    void initTestCase();
    void magnetDownloadsPausesResumesCompletes();
    void quitWhileDownloadingKeepsEveryTask();
    void restartKeepsItAndDeleteRemovesIt();

private:
    // Lists the task of a seeded torrent and creates its engine task the way the file-choice
    // dialog does, every file chosen.
    DownloadTask* download(const fixtures::SeededTorrent& torrent);
    // The start reports and the success reports the service received for one torrent.
    size_t startReportsOf(const fixtures::SeededTorrent& torrent) const;
    size_t successReportsOf(const fixtures::SeededTorrent& torrent) const;

    // Becomes HOME and holds the downloads folder and the task table that the child process
    // reopens.
    QTemporaryDir m_home;
    QTemporaryDir m_prefs;
    // Answers the scripted paths and records every request, so reports can be counted afterwards.
    ServiceDouble m_service;
    fixtures::Tracker m_tracker;
    fixtures::Seeder m_seeder;
    fixtures::SeededTorrent m_torrent;
    // Still on the way when the client quits: one running, one paused by the user.
    fixtures::SeededTorrent m_running;
    fixtures::SeededTorrent m_held;
    // Also the task's key, as the first test checks.
    QString m_magnet;
    QString m_downloads;
    QString m_dbPath;
    // Loaded on the first call to download() and reused by later calls.
    TestApp::Root m_root;
    bool m_firstRunDone = false;
};

void DownloadRoadTest::initTestCase() {
    QVERIFY(m_home.isValid());
    // The engine's store and every default folder go below a home of our own.
    qputenv("HOME", m_home.path().toUtf8());
    // With these unset, default folders are derived from the HOME set above.
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR"})
        qunsetenv(name);
    qputenv("DLENGINE_LOCAL_ONLY", "1");
    TestApp::usePreferences(m_prefs);
    m_downloads = m_home.filePath(QStringLiteral("downloads"));
    QVERIFY(QDir().mkpath(m_downloads));
    // The path travels to the child through ROAD_RESTART, so both runs share the table.
    m_dbPath = m_home.filePath(QStringLiteral("_downloads.db"));

    const std::string announce = m_tracker.announceUrl();
    // The list is a comment line followed by the local announce URL, the only tracker the magnet
    // can reach the seeder through.
    m_service.script("GET", listPath, {200, "# local\n" + announce + "\n", "text/plain", false});
    m_service.script("POST", startPath, {200, R"({"statusCode":200,"msg":""})"});
    m_service.script("GET", successPath, {200, R"({"statusCode":200,"msg":""})"});
    // qputenv changes this process's environment, which systemEnvironment copies into the child
    // later.
    qputenv("ROAD_SERVICE", m_service.apiUrl().c_str());
    qputenv("TARVIO_TRACKER_SUBSCRIPTIONS", (m_service.root() + listPath).c_str());

    // Two files in a folder, a few MiB, sent slowly enough to be paused on the way.
    m_torrent = m_seeder.add("road", {{"a.bin", 3 << 20}, {"sub/b.bin", 1 << 20}}, announce);
    m_seeder.limitUpload(m_torrent, 256 * 1024);
    // No tracker in the link: the subscribed list is the only way to the seeder.
    m_magnet = QString::fromStdString(m_torrent.magnet());
    // Slow enough to be on the way through both runs.
    m_running = m_seeder.add("running.bin", {{"", 16 << 20}}, announce);
    m_held = m_seeder.add("held.bin", {{"", 16 << 20}}, announce);
    for (const auto* slow : {&m_running, &m_held}) m_seeder.limitUpload(*slow, 128 * 1024);
}

DownloadTask* DownloadRoadTest::download(const fixtures::SeededTorrent& torrent) {
    DownloadManager& manager = DownloadManager::instance();
    DownloadTask* task = TestApp::await(
        manager.downloadWithMagnet(QString::fromStdString(torrent.magnet()),
                                   QString::fromStdString(torrent.name), Source::Tarvio));
    // Every failure returns nullptr, so a caller's QVERIFY stops the test.
    if (!task) return nullptr;
    // The dialog needs the resolved file list, which exists only once metadata has arrived.
    if (!QTest::qWaitFor([&] { return task->status() == DownloadStatus::FetchMetadataSuccess; },
                         longWait))
        return nullptr;
    // The window, routes and download page are set up once; later calls reuse the same page.
    if (!m_root.window) {
        m_root = TestApp::loadRoot();
        if (!m_root.window) return nullptr;
        Router::instance().setRoutes(MyApp::routes());
        Router::instance().push(QStringLiteral("/download"));
    }
    auto* page = qobject_cast<DownloadController*>(Router::instance().currentController());
    if (!page) return nullptr;
    // Not awaited; the check that follows reads the file tree without waiting.
    Async::runDetached(page->showResolveDialog(task));
    // Every seeded file must be selected, for example 2 for the road torrent.
    if (page->fileTree()->selectedCount() != int(torrent.content.size())) return nullptr;
    page->setDownloadDirText(m_downloads);
    // The spy is made before starting, so a quick resolveFinished is not missed.
    QSignalSpy created(page, &DownloadController::resolveFinished);
    page->startResolvedDownload();
    if (!created.wait(longWait)) return nullptr;
    return task;
}

size_t DownloadRoadTest::startReportsOf(const fixtures::SeededTorrent& torrent) const {
    const auto reports = m_service.requests("POST", startPath);
    // A body that is not JSON parses to an empty object and is not counted.
    return size_t(std::count_if(reports.begin(), reports.end(), [&](const auto& report) {
        const QJsonObject body =
            QJsonDocument::fromJson(QByteArray::fromStdString(report.body)).object();
        return body.value("info_hash").toString() == QString::fromStdString(torrent.infoHash);
    }));
}

size_t DownloadRoadTest::successReportsOf(const fixtures::SeededTorrent& torrent) const {
    const auto reports = m_service.requests("GET", successPath);
    return size_t(std::count_if(reports.begin(), reports.end(), [&](const auto& report) {
        // Success reports are GETs that carry the hash in the query; queryValue is null when the
        // key is absent.
        const auto* hash = report.queryValue("infohash");
        return hash && *hash == torrent.infoHash;
    }));
}

void DownloadRoadTest::magnetDownloadsPausesResumesCompletes() {
    DownloadManager& manager = DownloadManager::instance();
    startClient(m_dbPath);
    QVERIFY(manager.engineAvailable());
    const QString announce = QString::fromStdString(m_tracker.announceUrl());
    // Waits until the subscription has been fetched and its tracker handed to the engine, before
    // any magnet is added.
    QTRY_VERIFY_WITH_TIMEOUT(engineHasTracker(announce), longWait);
    // The list was fetched exactly once.
    QCOMPARE(m_service.requests("GET", listPath).size(), size_t(1));

    DownloadTask* task = TestApp::await(
        manager.downloadWithMagnet(m_magnet, QStringLiteral("road"), Source::Tarvio));
    QVERIFY(task);
    QCOMPARE(task->taskKey(), m_magnet);
    // The same link in capitals is the same download.
    const QString upper = QStringLiteral("magnet:?xt=urn:btih:") +
                          QString::fromStdString(m_torrent.infoHash).toUpper();
    QCOMPARE(TestApp::await(manager.downloadWithMagnet(upper, QString(), Source::Tarvio)), task);
    QCOMPARE(manager.downloadTasks().size(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(task->status(), DownloadStatus::FetchMetadataSuccess, longWait);
    QVERIFY(task->resolveResult());
    QCOMPARE(task->resolveResult()->res.files.size(), 2);
    QCOMPARE(task->resolveResult()->res.size, qint64(m_torrent.size));
    // download() asks for the same magnet again and must get the existing task, not a second one.
    QCOMPARE(download(m_torrent), task);

    QTRY_VERIFY_WITH_TIMEOUT(task->reportedStart(), longWait);
    QVERIFY(task->haveTaskInBackend());
    // The throttle keeps the transfer unfinished here, so a pause can still take effect.
    QVERIFY2(task->status() == DownloadStatus::Downloading, "finished before it could pause");
    // Kept so the engine's copy can be looked up after the pause.
    const QString engineId = task->engineTask()->id;
    QTRY_COMPARE_WITH_TIMEOUT(startReportsOf(m_torrent), size_t(1), longWait);
    // The only start report so far; it carries the hash and the torrent's total size.
    const auto start = m_service.requests("POST", startPath).front();
    const QJsonObject body =
        QJsonDocument::fromJson(QByteArray::fromStdString(start.body)).object();
    QCOMPARE(body.value("info_hash").toString(), QString::fromStdString(m_torrent.infoHash));
    QCOMPARE(body.value("size").toInteger(), qint64(m_torrent.size));

    TestApp::await(task->pause());
    QCOMPARE(task->status(), DownloadStatus::Paused);
    const auto enginePaused = [&] {
        const auto found = engineTask(engineId);
        return found && found->status == api::Status::pause;
    };
    // The client reports Paused at once, and the engine's own status is polled until it agrees.
    QTRY_VERIFY_WITH_TIMEOUT(enginePaused(), longWait);
    // After the flush the single row on disk must show Paused; value(0) yields a default row
    // instead of failing on an empty list.
    TestApp::await(manager.flushDatabase());
    QCOMPARE(rowsIn(m_dbPath).value(0).status, QStringLiteral("DownloadStatus.Paused"));

    m_seeder.limitUpload(m_torrent, 0);
    TestApp::await(task->resume());
    QCOMPARE(task->status(), DownloadStatus::Downloading);
    QTRY_COMPARE_WITH_TIMEOUT(task->status(), DownloadStatus::Completed, longWait);
    QCOMPARE(task->downloadedBytes(), qint64(m_torrent.size));

    // The content sits where the task says, byte for byte the seeder's.
    const QDir saved(task->savepath());
    // Content lands in a folder named after the torrent inside the chosen downloads folder.
    QCOMPARE(saved.absolutePath(), QDir(m_downloads).filePath(QStringLiteral("road")));
    QCOMPARE(m_torrent.content.size(), size_t(2));
    for (const auto& file : m_torrent.content) {
        const QString seeded = QString::fromStdString(file.string());
        // Keeps the text after the last "/road/", so ".../road/sub/b.bin" becomes "sub/b.bin"
        // under the save folder.
        const QString relative = seeded.section(QStringLiteral("/road/"), -1);
        QVERIFY2(contentOf(saved.filePath(relative)) == contentOf(seeded), qPrintable(relative));
    }

    // Exactly one success report, sent as a GET with the hash in the query string.
    QTRY_COMPARE_WITH_TIMEOUT(m_service.requests("GET", successPath).size(), size_t(1), longWait);
    QCOMPARE(QString::fromStdString(m_service.requests("GET", successPath).front().target),
             QString::fromLatin1(successPath) + QStringLiteral("?infohash=") +
                 QString::fromStdString(m_torrent.infoHash));
    // Resuming did not send a second start report.
    QCOMPARE(startReportsOf(m_torrent), size_t(1));
}

void DownloadRoadTest::quitWhileDownloadingKeepsEveryTask() {
    DownloadManager& manager = DownloadManager::instance();
    // Guards against running on after the first slot failed.
    QVERIFY2(manager.downloadTasks().size() == 1, "the first download did not get through");
    DownloadTask* running = download(m_running);
    QVERIFY(running);
    DownloadTask* held = download(m_held);
    QVERIFY(held);
    // Both transfers must have begun before one is paused.
    QTRY_VERIFY_WITH_TIMEOUT(running->downloadedBytes() > 0 && held->downloadedBytes() > 0,
                             longWait);
    TestApp::await(held->pause());
    QCOMPARE(held->status(), DownloadStatus::Paused);
    QCOMPARE(running->status(), DownloadStatus::Downloading);
    QVERIFY2(running->downloadedBytes() < running->totalBytes(), "finished before the quit");

    // After shutdown the table on disk must keep all three tasks, the running one still marked
    // Downloading.
    TestApp::await(manager.shutdown());
    const QList<TaskRow> rows = rowsIn(m_dbPath);
    QCOMPARE(rows.size(), 3);
    QVERIFY(rowOf(rows, m_magnet));
    QCOMPARE(rowOf(rows, running->taskKey()).value().status,
             QStringLiteral("DownloadStatus.Downloading"));
    QCOMPARE(rowOf(rows, held->taskKey()).value().status, QStringLiteral("DownloadStatus.Paused"));
    m_firstRunDone = true;
}

void DownloadRoadTest::restartKeepsItAndDeleteRemovesIt() {
    QVERIFY2(m_firstRunDone, "the first run did not get through");
    QProcess restart;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // ROAD_RESTART makes main run RestartRun; the other three variables name the tasks the child
    // looks up by key.
    environment.insert(QStringLiteral("ROAD_RESTART"), m_dbPath);
    environment.insert(QStringLiteral("ROAD_MAGNET"), m_magnet);
    environment.insert(QStringLiteral("ROAD_RUNNING"), QString::fromStdString(m_running.magnet()));
    environment.insert(QStringLiteral("ROAD_HELD"), QString::fromStdString(m_held.magnet()));
    restart.setProcessEnvironment(environment);
    // The child's test output appears in this run's output.
    restart.setProcessChannelMode(QProcess::ForwardedChannels);
    restart.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(restart.waitForStarted());
    // Double the usual wait, since the child itself waits up to longWait in several slots.
    QVERIFY(restart.waitForFinished(longWait * 2));
    QCOMPARE(restart.exitStatus(), QProcess::NormalExit);
    // qExec returns the number of failed checks, so exit code 0 means every RestartRun slot
    // passed.
    QCOMPARE(restart.exitCode(), 0);

    // Reloading the completed task sent no new start or success report.
    QCOMPARE(successReportsOf(m_torrent), size_t(1));
    QCOMPARE(startReportsOf(m_torrent), size_t(1));
    // The child's permanent deletes removed every content folder and file.
    for (const char* name : {"road", "running.bin", "held.bin"})
        QVERIFY2(!QFileInfo::exists(QDir(m_downloads).filePath(QString::fromLatin1(name))), name);
    QVERIFY(rowsIn(m_dbPath).isEmpty());
}

// The second run: a fresh manager and engine on the first run's folders and table.
class RestartRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void completedTaskIsLoadedOnce();
    void runningDownloadCarriesOn();
    void pausedDownloadStaysPausedUntilResumed();
    void deleteWithFilesRemovesEverything();

private:
    QTemporaryDir m_prefs;
    // Found by key in initTestCase from the keys the first run passed through the environment.
    DownloadTask* m_task = nullptr;
    DownloadTask* m_running = nullptr;
    DownloadTask* m_held = nullptr;
    // The engine's figures as this run found them.
    qint64 m_runningAtLoad = 0;
    std::optional<api::Task> m_heldAtLoad;
};

void RestartRun::initTestCase() {
    // A fresh preferences folder; the home, service and table come from the inherited environment.
    TestApp::usePreferences(m_prefs);
    startClient(env("ROAD_RESTART"));
    QVERIFY(DownloadManager::instance().engineAvailable());
    m_task = listedTask(env("ROAD_MAGNET"));
    m_running = listedTask(env("ROAD_RUNNING"));
    m_held = listedTask(env("ROAD_HELD"));
    QVERIFY(m_task && m_running && m_held);
    // Recorded at load so the next slots can tell the engine moved on afterwards.
    m_runningAtLoad = m_running->downloadedBytes();
    QVERIFY(m_held->haveTaskInBackend());
    m_heldAtLoad = engineTask(m_held->engineTask()->id);
    QVERIFY(m_heldAtLoad);
}

void RestartRun::completedTaskIsLoadedOnce() {
    DownloadManager& manager = DownloadManager::instance();
    // Three tasks, so the loaded table produced no duplicates.
    QCOMPARE(manager.downloadTasks().size(), 3);
    QVERIFY(m_task->haveTaskInBackend());
    QCOMPARE(m_task->status(), DownloadStatus::Completed);
    // A finished download is not followed, so no refresh can take it for a new finish.
    QVERIFY(!manager.watcher().isFollowed(m_task));
    // Storing again after the load must keep three rows and the Completed status.
    TestApp::await(manager.flushDatabase());
    const QList<TaskRow> rows = rowsIn(env("ROAD_RESTART"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rowOf(rows, env("ROAD_MAGNET")).value().status,
             QStringLiteral("DownloadStatus.Completed"));
}

void RestartRun::runningDownloadCarriesOn() {
    QVERIFY(m_running->haveTaskInBackend());
    QVERIFY(DownloadManager::instance().watcher().isFollowed(m_running));
    // Progress beyond the figure recorded at load shows the engine resumed the transfer by itself.
    QTRY_VERIFY_WITH_TIMEOUT(m_running->status() == DownloadStatus::Downloading &&
                                 m_running->downloadedBytes() > m_runningAtLoad,
                             longWait);
}

void RestartRun::pausedDownloadStaysPausedUntilResumed() {
    QCOMPARE(m_heldAtLoad->status, api::Status::pause);
    QCOMPARE(m_held->status(), DownloadStatus::Paused);
    QVERIFY(!DownloadManager::instance().watcher().isFollowed(m_held));
    // Meanwhile the other download has moved on; this one has not.
    const auto now = engineTask(m_heldAtLoad->id);
    QVERIFY(now);
    QCOMPARE(now->status, api::Status::pause);
    // No bytes were added while paused, even though the other download kept going.
    QCOMPARE(now->progress.downloaded, m_heldAtLoad->progress.downloaded);

    TestApp::await(m_held->resume());
    QCOMPARE(m_held->status(), DownloadStatus::Downloading);
    // After resume, progress passes the figure recorded at load.
    QTRY_VERIFY_WITH_TIMEOUT(m_held->downloadedBytes() > m_heldAtLoad->progress.downloaded,
                             longWait);
    QCOMPARE(m_held->status(), DownloadStatus::Downloading);
}

void RestartRun::deleteWithFilesRemovesEverything() {
    DownloadManager& manager = DownloadManager::instance();
    // Each task's content must exist before its delete and disappear afterwards.
    for (DownloadTask* task : {m_task, m_running, m_held}) {
        QVERIFY(task);
        const QString content = task->savepath();
        QVERIFY2(QFileInfo::exists(content), qPrintable(content));
        TestApp::await(manager.deleteTaskPermanently(task));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(content), longWait);
    }
    // Nothing is left in the manager or the engine before the final shutdown.
    QCOMPARE(manager.downloadTasks().size(), 0);
    QVERIFY(TestApp::engineTasks().isEmpty());
    TestApp::await(manager.shutdown());
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet("ROAD_RESTART")) {
        RestartRun run;
        return QTest::qExec(&run, argc, argv);
    }
    DownloadRoadTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_download_road.moc"
