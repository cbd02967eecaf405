/*
 * Qt Test cases for starting the engine library. They check the JSON that StartConfig produces,
 * the API token generator, and the LibdlengineBind and LibdlengineFFi binding. The binding is
 * loaded from a test library beside the executable that records the last config handed to Start
 * and counts Stop calls. That library's Start returns port 54321, or a non-ASCII error text when
 * the address is "fail". Cases read its records through StandInLastConfig and StandInStops,
 * resolved with a second QLibrary handle to the same file.
 */
#include "Core/Download/DownloadManager.h"
#include "Core/Download/LibDlengine/LibDlengineBoot/LibdlengineBoot.h"
#include "Core/Download/LibDlengine/LibdlengineFFi.h"
#include "Core/Download/LibDlengine/StartConfig.h"
#include "Core/Download/LibDlengine/ffi/LibdlengineBind.h"
#include "TestApp.h"
#include "common/utils/Secrets.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QTest>

namespace {

QString standInPath() {
    // An absolute path in the executable's directory, so loading does not depend on the library
    // search path.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libstand_in_dlengine.so");
}

StartConfig sampleConfig() {
    StartConfig config;
    config.network = QStringLiteral("tcp");
    config.address = QStringLiteral("127.0.0.1:0");
    config.storage = QStringLiteral("bolt");
    // Non-ASCII characters, a space and quotes, so the JSON must escape the quotes and keep the
    // text as UTF-8.
    config.storageDir = QString::fromUtf8("/home/u/文档/downloads \"x\"");
    config.refreshInterval = 0;
    config.apiToken = QString();
    return config;
}

}  // namespace

class EngineBootTest : public QObject {
    Q_OBJECT
private slots:
    void quitBeforeStartStopsNothing();
    void startConfigJson();
    void apiTokenIsRandomAndSecret();
    void bindingHandsOverTheConfigAndThePort();
    void engineErrorTextIsUtf8();
    void stopReachesTheLibraryEachCall();
    void missingEntryPointFails();
    void libraryPathIsAbsoluteBesideTheExecutable();
};

void EngineBootTest::quitBeforeStartStopsNothing() {
    // No library is loaded yet, and shutdown must still complete when awaited.
    QVERIFY(!LibdlengineBoot::instance().library());
    TestApp::await(DownloadManager::instance().shutdown());
}

void EngineBootTest::startConfigJson() {
    const QByteArray text = sampleConfig().toJson();
    // Compared byte for byte, so key order, escaping and the empty token all count; the type
    // checks below follow.
    QCOMPARE(text, QString::fromUtf8(R"({"network":"tcp","address":"127.0.0.1:0","storage":"bolt",)"
                                     R"("storageDir":"/home/u/文档/downloads \"x\"",)"
                                     R"("refreshInterval":0,"apiToken":""})")
                       .toUtf8());
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    QCOMPARE(json.keys().size(), 6);
    QVERIFY(json.value("refreshInterval").isDouble());
    QVERIFY(json.value("apiToken").isString());
}

void EngineBootTest::apiTokenIsRandomAndSecret() {
    const QString first = StartConfig::newApiToken();
    const QString second = StartConfig::newApiToken();
    QVERIFY(first != second);
    // 64 hex characters. The fromHex and toHex round trip fails on any non-hex or uppercase
    // character, and redact must hide the token.
    QCOMPARE(first.size(), 64);  // 256 bits in hex
    QVERIFY(QByteArray::fromHex(first.toLatin1()).toHex() == first.toLatin1());
    QVERIFY(!Secrets::redact("token " + first).contains(first));
}

void EngineBootTest::bindingHandsOverTheConfigAndThePort() {
    LibdlengineFFi ffi(LibdlengineBind::open(standInPath()));
    const StartConfig config = sampleConfig();
    // 54321 is the fixed port that the test library's Start returns for any address except "fail".
    QCOMPARE(ffi.start(config), 54321);
    // This second handle refers to the library already loaded by ffi, so lastConfig reads what ffi
    // handed to Start.
    QLibrary standIn(standInPath());
    const auto lastConfig =
        reinterpret_cast<const char* (*)()>(standIn.resolve("StandInLastConfig"));
    QVERIFY(lastConfig);
    QCOMPARE(QByteArray(lastConfig()), config.toJson());
}

void EngineBootTest::engineErrorTextIsUtf8() {
    LibdlengineFFi ffi(LibdlengineBind::open(standInPath()));
    StartConfig config = sampleConfig();
    // The address "fail" makes Start return its error text, which must arrive intact in the
    // runtime_error.
    config.address = QStringLiteral("fail");
    try {
        ffi.start(config);
        QFAIL("the start succeeded");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QString::fromUtf8("存储目录不可用: storage unavailable"));
    }
}

void EngineBootTest::stopReachesTheLibraryEachCall() {
    LibdlengineFFi ffi(LibdlengineBind::open(standInPath()));
    QLibrary standIn(standInPath());
    const auto stops = reinterpret_cast<int (*)()>(standIn.resolve("StandInStops"));
    // The counter lives in the loaded library and persists across cases, so the check uses the
    // difference from before.
    const int before = stops();
    ffi.stop();
    QCOMPARE(stops(), before + 1);
    ffi.stop();
    QCOMPARE(stops(), before + 2);
}

void EngineBootTest::missingEntryPointFails() {
    // Any library without the engine's entry points will do.
    QLibrary other(QStringLiteral("z"), 1);
    QVERIFY2(other.load(), qPrintable(other.errorString()));
    LibdlengineBind bind(std::make_unique<QLibrary>(other.fileName(), 1));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, bind.Start(nullptr));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, bind.Stop());
    // A bare name, not beside the executable, and a missing file both fail to open.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             LibdlengineBind::open(QStringLiteral("libdlengine.so")));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             LibdlengineBind::open(QCoreApplication::applicationDirPath() +
                                                   QStringLiteral("/no-such-library.so")));
}

void EngineBootTest::libraryPathIsAbsoluteBesideTheExecutable() {
    // The engine library is expected beside the executable, under a fixed name.
    QCOMPARE(LibdlengineBootNative::libraryPath(),
             QCoreApplication::applicationDirPath() + QStringLiteral("/libdlengine.so"));
}

QTEST_GUILESS_MAIN(EngineBootTest)
#include "tst_engine_client_boot.moc"
