#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Download/LibDlengine/api/model/CreateTask.h"
#include "EngineDouble.h"
#include "Global.h"
#include "QueueingEngine.h"
#include "ServiceDouble.h"
#include "TestApp.h"
#include "toolkit/Async.h"
#include "toolkit/Notifier.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {
QString hashOf(char c) {
    return QString(40, QLatin1Char(c));
}

QString magnet(const QString& hash) {
    return QStringLiteral("magnet:?xt=urn:btih:") + hash;
}

QueueingEngine::Task engineTask(const char* id, char hash, const char* status) {
    return {id,
            magnet(hashOf(hash)).toStdString(),
            hashOf(hash).toStdString(),
            std::string(4, hash),
            "/nowhere",
            status,
            status == std::string("done") ? 1000 : 10,
            1000};
}

DownloadTask* listed(char hash) {
    return DownloadManager::instance().getDownloadTaskByMag(magnet(hashOf(hash)));
}

}  // namespace

// The task manager against an engine that queues (one running slot) and resolves slowly, over
// a task table that does not open.
class DownloadLoadTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void unusableTableIsSetAsideAndRecovered();
    void pauseAllLeavesNothingDownloading();
    void fastFinishIsReportedOnce();
    void slowResolvesHoldUpNothing();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_prefs;
    // Resolves take 8 s: longer than any bound below.
    QueueingEngine m_engine{1, 8s};
    ServiceDouble m_service;
    ServiceDouble m_standIn;  // only its port is handed to the stand-in library
    QString m_dbPath;
    QList<QStringList> m_notices;
};

void DownloadLoadTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    qputenv("HOME", m_dir.path().toUtf8());
    TestApp::usePreferences(m_prefs);
    m_dbPath = m_dir.filePath(QStringLiteral("_downloads.db"));
    DownloadManager::setDbPath(m_dbPath);
    {
        QFile junk(m_dbPath);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(8192, 'x'));
    }
    m_engine.add(engineTask("q-1", '1', "running"));
    m_engine.add(engineTask("q-2", '2', "wait"));
    m_engine.add(engineTask("q-3", '3', "wait"));
    m_engine.add(engineTask("q-4", '4', "done"));
    EngineDouble::useStandIn(m_standIn);
    qputenv("STAND_IN_ENGINE_PORT", QByteArray::number(m_engine.port()));
    Global::releaseURL = QString::fromStdString(m_service.apiUrl());
    m_service.script("GET", "/api/report/download_success/",
                     {200, R"({"statusCode":200,"msg":""})"});
    connect(&Notifier::instance(), &Notifier::shown, this,
            [this](const QString& title, const QString& message) {
                m_notices << QStringList{title, message};
            });
    TestApp::await(DownloadManager::instance().init());
}

void DownloadLoadTest::unusableTableIsSetAsideAndRecovered() {
    // Every task the engine keeps is listed again, as the engine has it.
    QCOMPARE(DownloadManager::instance().downloadTasks().size(), 4);
    QCOMPARE(listed('1')->status(), DownloadStatus::Downloading);
    QCOMPARE(listed('2')->status(), DownloadStatus::IDLE);
    QCOMPARE(listed('4')->status(), DownloadStatus::Completed);
    QCOMPARE(listed('4')->name(), QStringLiteral("4444"));
    // The unusable file is kept as it was, under a name of its own beside the new one.
    const QStringList aside = QDir(m_dir.path()).entryList({"_downloads.db.damaged-*"});
    QCOMPARE(aside.size(), 1);
    QFile kept(m_dir.filePath(aside.constFirst()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray(8192, 'x'));
    // The new table holds them, and one notice says what happened.
    TestApp::await(DownloadManager::instance().flushDatabase());
    TaskDatabase reopened;
    reopened.open(m_dbPath).waitForFinished();
    QCOMPARE(reopened.load().result().size(), 4);
    QTRY_COMPARE(m_notices.size(), 1);
    QVERIFY2(m_notices.constFirst().at(1).contains(aside.constFirst()),
             qPrintable(m_notices.constFirst().at(1)));
    // Loaded finished: reported when it finished, not again.
    QCOMPARE(m_service.requests("GET", "/api/report/download_success/").size(), size_t(0));
}

void DownloadLoadTest::pauseAllLeavesNothingDownloading() {
    TestApp::await(DownloadManager::instance().pauseAllTasks());
    for (const char* id : {"q-1", "q-2", "q-3"})
        QCOMPARE(m_engine.statusOf(id), std::string("pause"));
    QCOMPARE(m_engine.running(), 0);
    QTest::qWait(2 * TaskWatcher::periodMs);
    QCOMPARE(m_engine.running(), 0);
    for (char hash : {'1', '2', '3'}) QCOMPARE(listed(hash)->status(), DownloadStatus::Paused);
}

void DownloadLoadTest::fastFinishIsReportedOnce() {
    DownloadManager& manager = DownloadManager::instance();
    DownloadTask* task =
        TestApp::await(manager.downloadWithMagnet(magnet(hashOf('5')), "5555", Source::Other));
    QVERIFY(manager.watcher().isFollowed(task));
    // Its engine task is made and done before any refresh saw it running.
    m_engine.add(engineTask("q-5", '5', "done"));
    QTRY_COMPARE(task->status(), DownloadStatus::Completed);
    QTRY_COMPARE(m_service.requests("GET", "/api/report/download_success/").size(), size_t(1));
    QCOMPARE(
        *m_service.requests("GET", "/api/report/download_success/").front().queryValue("infohash"),
        hashOf('5').toStdString());
    QTest::qWait(2 * TaskWatcher::periodMs);
    QCOMPARE(m_service.requests("GET", "/api/report/download_success/").size(), size_t(1));
}

void DownloadLoadTest::slowResolvesHoldUpNothing() {
    DownloadManager& manager = DownloadManager::instance();
    // Seven magnets without peers: their resolves wait in the engine.
    for (char hash : {'a', 'b', 'c', 'd', 'e', 'f', '9'})
        TestApp::await(manager.downloadWithMagnet(magnet(hashOf(hash)), "m", Source::Other));
    QTRY_VERIFY(m_engine.resolving() >= 6);
    // Each call comes back while those resolves are still held: one queued behind them would
    // come back only once they ended.
    DownloadTask* paused = listed('3');
    TestApp::await(paused->resume());
    QVERIFY(m_engine.resolving() >= 6);
    QCOMPARE(m_engine.statusOf("q-3"), std::string("running"));
    TestApp::await(api::getTasksReply());
    QVERIFY(m_engine.resolving() >= 6);
    TestApp::await(paused->pause());
    QVERIFY(m_engine.resolving() >= 6);
    QCOMPARE(m_engine.statusOf("q-3"), std::string("pause"));
    api::CreateTask body;
    body.req = api::Request::forLink(magnet(hashOf('8')));
    body.opt.name = QStringLiteral("8888");
    body.opt.path = m_dir.path();
    TestApp::await(api::createTask(body));
    QVERIFY(m_engine.resolving() >= 6);
}

void DownloadLoadTest::cleanupTestCase() {
    TestApp::endTaskWork();
}

QTEST_MAIN(DownloadLoadTest)
#include "tst_download_load.moc"
