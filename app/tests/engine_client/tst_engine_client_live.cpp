#include "Core/Download/DownloadManager.h"
#include "Core/Download/LibDlengine/LibDlengineBoot/LibdlengineBoot.h"
#include "Core/Download/LibDlengine/StartConfig.h"
#include "Core/Download/LibDlengine/api/ResultException.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Log/LogManager.h"
#include "FileServer.h"
#include "TestApp.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using testsupport::FileServer;
using testsupport::ServedFile;

namespace {

// The code of the engine's refusal, or 0 when the call succeeded.
template <class T>
qint64 refusalOf(QCoro::Task<T> task, QString* msg = nullptr) {
    try {
        TestApp::await(std::move(task));
    } catch (const api::ResultException& e) {
        if (msg) *msg = e.result().msg.value_or(QString());
        return e.result().code;
    }
    return 0;
}

}  // namespace

// The real engine library from beside this executable, started through the loader and driven
// through the client.
class EngineLiveTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startsTheEngine();
    void freshConfigurationReads();
    void configurationPersists();
    void tokenIsRequired();
    void downloadsOverHttp();
    void refusalCarriesTheEngineMessage();
    void refusedCreateReachesTheClientLog();
    void quitEndsTheEngine();

private:
    QTemporaryDir m_home;
    QString m_address;
    QString m_token;
};

void EngineLiveTest::initTestCase() {
    // The engine's store and the default save folder go below a home of our own.
    qputenv("HOME", m_home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
    TestApp::await(LogManager::instance().init(m_home.filePath(QStringLiteral("logs"))));
}

void EngineLiveTest::startsTheEngine() {
    StartConfig config;
    config.network = QStringLiteral("tcp");
    config.address = QStringLiteral("127.0.0.1:0");
    config.apiToken = m_token = StartConfig::newApiToken();
    const qint64 port = TestApp::await(LibdlengineBoot::instance().start(config));
    QVERIFY(port > 0 && port < 65536);
    QCOMPARE(config.storage, QStringLiteral("bolt"));
    QCOMPARE(config.storageDir, m_home.filePath(QStringLiteral("Documents/downloads")));
    QVERIFY(QDir(config.storageDir).exists());
    QCOMPARE(config.refreshInterval, 0);
    m_address =
        config.address.section(QLatin1Char(':'), 0, 0) + QLatin1Char(':') + QString::number(port);
    api::init(m_address, m_token);
}

void EngineLiveTest::freshConfigurationReads() {
    const api::DownloaderConfig config = TestApp::await(api::getConfig());
    QVERIFY(config.maxRunning >= 1);
    QVERIFY(TestApp::engineTasks().isEmpty());
}

void EngineLiveTest::configurationPersists() {
    api::DownloaderConfig config = TestApp::await(api::getConfig());
    config.maxRunning = 2;
    config.downloadDir = m_home.filePath(QStringLiteral("dl"));
    config.extra.themeMode = QStringLiteral("dark");
    config.extra.bt.trackerSubscribeUrls = {QStringLiteral("https://127.0.0.1:1/list.txt")};
    config.extra.bt.lastTrackerUpdateTime = QDateTime::currentDateTime();
    TestApp::await(api::putConfig(config));
    QCOMPARE(TestApp::await(api::getConfig()), config);
}

void EngineLiveTest::tokenIsRequired() {
    for (const QString& token : {QStringLiteral("not the token"), QString()}) {
        api::Client stranger(m_address, token);
        const qint64 code = refusalOf(
            api::_parse([&] { return stranger.send("GET", QStringLiteral("/api/v1/tasks?")); }));
        QVERIFY2(code != 0, qPrintable(token));
    }
}

void EngineLiveTest::downloadsOverHttp() {
    FileServer files;
    const std::string content = FileServer::pattern(300000, 7);
    files.serve("/files/a.bin", ServedFile::bytes(content));
    const QString url = QString::fromStdString(files.url("/files/a.bin"));

    const api::ResolveResult resolved = TestApp::await(api::resolve(api::Request::forLink(url)));
    QCOMPARE(resolved.res.files.size(), 1);
    QCOMPARE(resolved.res.size, qint64(content.size()));

    const QString folder = m_home.filePath(QStringLiteral("dl"));
    QVERIFY(QDir().mkpath(folder));
    api::CreateTask body;
    body.rid = resolved.id;
    body.opt = api::Options::forDownload(resolved.res.name, folder, {});
    const QString id = TestApp::await(api::createTask(body));
    QVERIFY(!id.isEmpty());

    std::optional<api::Task> task;
    for (int poll = 0; poll < 300; ++poll) {
        for (const api::Task& listed : TestApp::engineTasks())
            if (listed.id == id) task = listed;
        QVERIFY(task.has_value());
        if (task->status == api::Status::done || task->status == api::Status::error) break;
        QTest::qWait(100);
    }
    QCOMPARE(api::statusName(task->status), QStringLiteral("done"));
    QCOMPARE(task->meta.req.url, url);
    QCOMPARE(task->progress.downloaded, qint64(content.size()));
    QFile saved(QDir(folder).filePath(resolved.res.name));
    QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(saved.fileName()));
    QVERIFY(saved.readAll() == QByteArray::fromStdString(content));
}

void EngineLiveTest::refusalCarriesTheEngineMessage() {
    FileServer files;
    files.fail("/gone.bin", 404);
    QString msg;
    const qint64 code = refusalOf(
        api::resolve(api::Request::forLink(QString::fromStdString(files.url("/gone.bin")))), &msg);
    QVERIFY(code != 0);
    QVERIFY(code != api::ResultException::transportFailure);
    QVERIFY(!msg.isEmpty());
}

void EngineLiveTest::refusedCreateReachesTheClientLog() {
    api::CreateTask body;
    body.req = api::Request::forLink(QStringLiteral("ftp://me:hunter2@files.example/a.iso?k=v"));
    body.opt = api::Options::forDownload(QStringLiteral("a.iso"), m_home.path(), {});
    QCOMPARE(refusalOf(api::createTask(body)), qint64(1));
    QFile log(m_home.filePath(QStringLiteral("logs/client.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The client's record: level tag, local ISO time with milliseconds, then the engine's line.
    static const QRegularExpression record(QStringLiteral(
        R"(^\[W\] TIME: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} engine: create refused \(code 1\): )"
        R"(unsupported link: ftp://files\.example/a\.iso$)"));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.filter(record).size(), 1);
    QVERIFY(!lines.join(QLatin1Char('\n')).contains(m_token));
}

void EngineLiveTest::quitEndsTheEngine() {
    TestApp::await(DownloadManager::instance().shutdown());
    QCOMPARE(refusalOf(api::getTasksReply()), api::ResultException::transportFailure);
    TestApp::await(DownloadManager::instance().shutdown());
}

QTEST_GUILESS_MAIN(EngineLiveTest)
#include "tst_engine_client_live.moc"
