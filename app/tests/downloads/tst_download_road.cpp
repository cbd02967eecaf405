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

#include <optional>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

// A magnet's whole road through the real engine: its peers come only from the tracker list that
// the subscription fetches from the service double. The restart is a second process of this
// executable on the same folders and task table.

namespace {

// Generous: the machine may be busy building.
constexpr int longWait = 120000;
constexpr const char* listPath = "/lists/raw/master/trackers.txt";
constexpr const char* startPath = "/api/report/download_start/";
constexpr const char* successPath = "/api/report/download_success/";

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

QList<TaskRow> rowsIn(const QString& path) {
    TaskDatabase reopened;
    return TestApp::await([&]() -> QCoro::Task<QList<TaskRow>> {
        QFuture<void> opening = reopened.open(path);
        co_await opening;
        QFuture<QList<TaskRow>> loading = reopened.load();
        co_return co_await loading;
    }());
}

std::optional<api::Task> engineTask(const QString& id) {
    for (const api::Task& task : TestApp::await(api::getTasks()))
        if (task.id == id) return task;
    return std::nullopt;
}

bool engineHasTracker(const QString& announce) {
    return TestApp::await(api::getConfig()).protocolConfig.bt.trackers.contains(announce);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parts of the set-up that both runs share, handed to the second through its environment.
void startClient(const QString& dbPath) {
    Global::releaseURL = env("ROAD_SERVICE");
    DownloadManager::setDbPath(dbPath);
    TestApp::await(DownloadManager::instance().init());
}

}  // namespace

// The first run, with every fixture; ends by running the restart in a second process.
class DownloadRoadTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void magnetDownloadsPausesResumesCompletes();
    void restartKeepsItAndDeleteRemovesIt();

private:
    QTemporaryDir m_home;
    QTemporaryDir m_prefs;
    ServiceDouble m_service;
    fixtures::Tracker m_tracker;
    fixtures::Seeder m_seeder;
    fixtures::SeededTorrent m_torrent;
    QString m_magnet;
    QString m_downloads;
    QString m_dbPath;
    bool m_firstRunDone = false;
};

void DownloadRoadTest::initTestCase() {
    QVERIFY(m_home.isValid());
    // The engine's store and every default folder go below a home of our own.
    qputenv("HOME", m_home.path().toUtf8());
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR"})
        qunsetenv(name);
    qputenv("DLENGINE_LOCAL_ONLY", "1");
    TestApp::usePreferences(m_prefs);
    m_downloads = m_home.filePath(QStringLiteral("downloads"));
    QVERIFY(QDir().mkpath(m_downloads));
    m_dbPath = m_home.filePath(QStringLiteral("_downloads.db"));

    const std::string announce = m_tracker.announceUrl();
    m_service.script("GET", listPath, {200, "# local\n" + announce + "\n", "text/plain", false});
    m_service.script("POST", startPath, {200, R"({"statusCode":200,"msg":""})"});
    m_service.script("GET", successPath, {200, R"({"statusCode":200,"msg":""})"});
    qputenv("ROAD_SERVICE", m_service.apiUrl().c_str());
    qputenv("TARVIO_TRACKER_SUBSCRIPTIONS", (m_service.root() + listPath).c_str());

    // Two files in a folder, a few MiB, sent slowly enough to be paused on the way.
    m_torrent = m_seeder.add("road", {{"a.bin", 3 << 20}, {"sub/b.bin", 1 << 20}}, announce);
    m_seeder.limitUpload(m_torrent, 256 * 1024);
    // No tracker in the link: the subscribed list is the only way to the seeder.
    m_magnet = QString::fromStdString(m_torrent.magnet());
}

void DownloadRoadTest::magnetDownloadsPausesResumesCompletes() {
    DownloadManager& manager = DownloadManager::instance();
    startClient(m_dbPath);
    QVERIFY(manager.engineAvailable());
    const QString announce = QString::fromStdString(m_tracker.announceUrl());
    QTRY_VERIFY_WITH_TIMEOUT(engineHasTracker(announce), longWait);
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

    // Created the way the file-choice dialog creates it.
    TestApp::Root root = TestApp::loadRoot();
    QVERIFY(root.window);
    Router::instance().setRoutes(MyApp::routes());
    Router::instance().push(QStringLiteral("/download"));
    auto* page = qobject_cast<DownloadController*>(Router::instance().currentController());
    QVERIFY(page);
    Async::runDetached(page->showResolveDialog(task));
    QCOMPARE(page->fileTree()->selectedCount(), 2);
    page->setDownloadDirText(m_downloads);
    QSignalSpy created(page, &DownloadController::resolveFinished);
    page->startResolvedDownload();
    QTRY_COMPARE_WITH_TIMEOUT(created.count(), 1, longWait);

    QTRY_VERIFY_WITH_TIMEOUT(task->reportedStart(), longWait);
    QVERIFY(task->haveTaskInBackend());
    QVERIFY2(task->status() == DownloadStatus::Downloading, "finished before it could pause");
    const QString engineId = task->engineTask()->id;
    QTRY_COMPARE_WITH_TIMEOUT(m_service.requests("POST", startPath).size(), size_t(1), longWait);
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
    QTRY_VERIFY_WITH_TIMEOUT(enginePaused(), longWait);
    TestApp::await(manager.flushDatabase());
    QCOMPARE(rowsIn(m_dbPath).value(0).status, QStringLiteral("DownloadStatus.Paused"));

    m_seeder.limitUpload(m_torrent, 0);
    TestApp::await(task->resume());
    QCOMPARE(task->status(), DownloadStatus::Downloading);
    QTRY_COMPARE_WITH_TIMEOUT(task->status(), DownloadStatus::Completed, longWait);
    QCOMPARE(task->downloadedBytes(), qint64(m_torrent.size));

    // The content sits where the task says, byte for byte the seeder's.
    const QDir saved(task->savepath());
    QCOMPARE(saved.absolutePath(), QDir(m_downloads).filePath(QStringLiteral("road")));
    QCOMPARE(m_torrent.content.size(), size_t(2));
    for (const auto& file : m_torrent.content) {
        const QString seeded = QString::fromStdString(file.string());
        const QString relative = seeded.section(QStringLiteral("/road/"), -1);
        QVERIFY2(contentOf(saved.filePath(relative)) == contentOf(seeded), qPrintable(relative));
    }

    QTRY_COMPARE_WITH_TIMEOUT(m_service.requests("GET", successPath).size(), size_t(1), longWait);
    QCOMPARE(QString::fromStdString(m_service.requests("GET", successPath).front().target),
             QString::fromLatin1(successPath) + QStringLiteral("?infohash=") +
                 QString::fromStdString(m_torrent.infoHash));
    QCOMPARE(m_service.requests("POST", startPath).size(), size_t(1));

    TestApp::await(manager.shutdown());
    const QList<TaskRow> rows = rowsIn(m_dbPath);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].infohash, m_magnet);
    m_firstRunDone = true;
}

void DownloadRoadTest::restartKeepsItAndDeleteRemovesIt() {
    QVERIFY2(m_firstRunDone, "the first run did not get through");
    QProcess restart;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ROAD_RESTART"), m_dbPath);
    environment.insert(QStringLiteral("ROAD_MAGNET"), m_magnet);
    restart.setProcessEnvironment(environment);
    restart.setProcessChannelMode(QProcess::ForwardedChannels);
    restart.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(restart.waitForStarted());
    QVERIFY(restart.waitForFinished(longWait * 2));
    QCOMPARE(restart.exitStatus(), QProcess::NormalExit);
    QCOMPARE(restart.exitCode(), 0);

    QCOMPARE(m_service.requests("GET", successPath).size(), size_t(1));
    QCOMPARE(m_service.requests("POST", startPath).size(), size_t(1));
    QVERIFY(!QFileInfo::exists(QDir(m_downloads).filePath(QStringLiteral("road"))));
    QVERIFY(rowsIn(m_dbPath).isEmpty());
}

// The second run: a fresh manager and engine on the first run's folders and table.
class RestartRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void completedTaskIsLoadedOnce();
    void deleteWithFilesRemovesEverything();

private:
    QTemporaryDir m_prefs;
    DownloadTask* m_task = nullptr;
};

void RestartRun::initTestCase() {
    TestApp::usePreferences(m_prefs);
    startClient(env("ROAD_RESTART"));
    QVERIFY(DownloadManager::instance().engineAvailable());
}

void RestartRun::completedTaskIsLoadedOnce() {
    DownloadManager& manager = DownloadManager::instance();
    QCOMPARE(manager.downloadTasks().size(), 1);
    m_task = manager.downloadTasks().front();
    QCOMPARE(m_task->taskKey(), env("ROAD_MAGNET"));
    QVERIFY(m_task->haveTaskInBackend());
    QCOMPARE(m_task->status(), DownloadStatus::Completed);
    // A finished download is not followed, so no refresh can take it for a new finish.
    QCOMPARE(manager.watcher().followedCount(), 0);
    TestApp::await(manager.flushDatabase());
    const QList<TaskRow> rows = rowsIn(env("ROAD_RESTART"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].status, QStringLiteral("DownloadStatus.Completed"));
}

void RestartRun::deleteWithFilesRemovesEverything() {
    QVERIFY(m_task);
    DownloadManager& manager = DownloadManager::instance();
    const QString content = m_task->savepath();
    QVERIFY(QFileInfo(content).isDir());
    TestApp::await(manager.deleteTaskPermanently(m_task));
    QCOMPARE(manager.downloadTasks().size(), 0);
    QVERIFY(TestApp::await(api::getTasks()).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(content), longWait);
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
