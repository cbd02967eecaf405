/*
 * Tests the application's update flow. It covers version comparison, the action for each
 * connectivity kind, progress mapping and the installer size check. It also covers the version
 * query against ServiceDouble, installer downloads from a loopback TLS server with pause and
 * resume, and leaving the About page during a query. initTestCase sets HOME and test-mode standard
 * paths, the release URL, installed version 1.0.9 and trust in the loopback certificate. It sends
 * file URLs to RevealLog and spies on Notifier::shown. init clears the service script, the reveal
 * log and pending notices before each test. All tests share the UpdateManager singleton, so one
 * test's download state carries into the next.
 */
#include "Core/Locale/Messages.h"
#include "Core/Update/AppVersion.h"
#include "Core/Update/InstallerCheck.h"
#include "Core/Update/UpdateManager.h"
#include "Global.h"
#include "LoopbackTlsServer.h"
#include "MyApp.h"
#include "ServiceDouble.h"
#include "TestApp.h"
#include "pages/AboutScreen/AboutController.h"
#include "toolkit/Locator.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string versionReply(const QString& version, const QString& url, const QString& size) {
    // The reply shape the version query expects: status 200 and a data object holding the file
    // URL, latest version and size in MB.
    const QJsonObject data{{"fileUrl", url}, {"latestVersion", version}, {"sizeMB", size}};
    return QJsonDocument(QJsonObject{{"statusCode", 200}, {"msg", "ok"}, {"data", data}})
        .toJson()
        .toStdString();
}

// What the file manager was asked to open.
class RevealLog : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Invoked by QDesktopServices in place of the system handler.
    void open(const QUrl& url) { opened << url; }
};

std::string pattern(qsizetype size) {
    std::string bytes(size_t(size), '\0');
    // Byte i is (i * 131 + i / 4096) mod 256. Byte 1 is 131, and byte 4096 is 1, since 4096 * 131
    // is a multiple of 256. Each 4 KiB block therefore differs, and a resume at the wrong offset
    // shows up in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 131 + i / 4096) & 0xff);
    return bytes;
}

constexpr qsizetype mib = 1024 * 1024;
}  // namespace

class UpdateTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void versionComparison_data();
    void versionComparison();
    void actionByConnectivity_data();
    void actionByConnectivity();
    void progressMapping();
    void installerSize_data();
    void installerSize();
    void failedQueryLeavesLatestAtInstalled();
    void plainHttpInstallerIsNeverFetched();
    void downloadPausesOnMobileAndResumesWithRange();
    void wrongSizeIsNotHandedOverAndCanBeRetried_data();
    void wrongSizeIsNotHandedOverAndCanBeRetried();
    void aboutPageCanBeLeftDuringQuery();

private:
    QStringList notices();
    AppUpdateResponseEntity download(const LoopbackTlsServer& server, const QString& size);

    QTemporaryDir m_dir;
    ServiceDouble m_service;
    RevealLog m_reveals;
    QSignalSpy* m_shown = nullptr;
};

void UpdateTest::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void UpdateTest::initTestCase() {
    // The installer folder lies below HOME: a run of its own, apart from any other checkout's.
    qputenv("HOME", m_dir.path().toUtf8());
    // Standard paths resolve to test locations rather than the user's own.
    QStandardPaths::setTestModeEnabled(true);
    TestApp::usePreferences(m_dir);
    Global::releaseURL = qs(m_service.apiUrl());
    Global::packageInfo.version = QStringLiteral("1.0.9");
    Global::windowsDeviceInfo.computerName = QStringLiteral("desk");
    auto tls = QSslConfiguration::defaultConfiguration();
    // Adds the loopback certificate to the default CA list so that downloads from
    // LoopbackTlsServer are accepted.
    tls.addCaCertificates(QSslCertificate::fromPath(qs(LoopbackTlsServer::certificatePath())));
    QSslConfiguration::setDefaultConfiguration(tls);
    // Every file URL the code opens is recorded by m_reveals rather than shown in a file manager.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_reveals, "open");
    // Created once Notifier's singleton is in use. Argument 1 of each emission is the notice text
    // that notices() collects.
    m_shown = new QSignalSpy(&Notifier::instance(), &Notifier::shown);
}

void UpdateTest::init() {
    m_service.clear();
    m_reveals.opened.clear();
    notices();
}

QStringList UpdateTest::notices() {
    while (Notifier::instance().isVisible()) Notifier::instance().dismiss();
    QStringList all;
    for (const auto& args : std::as_const(*m_shown)) all << args.at(1).toString();
    m_shown->clear();
    return all;
}

void UpdateTest::versionComparison_data() {
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");
    QTest::newRow("patch up") << "1.0.6"
                              << "1.0.5" << true;
    QTest::newRow("equal") << "1.0.5"
                           << "1.0.5" << false;
    QTest::newRow("patch down") << "1.0.4"
                                << "1.0.5" << false;
    // Parts compare as numbers, so 10 is greater than 2 and 9. The first differing part decides:
    // 1.2.10 is older than 1.3.0.
    QTest::newRow("two digits are not newer") << "1.2.10"
                                              << "1.3.0" << false;
    QTest::newRow("two digits are newer") << "1.0.10"
                                          << "1.0.9" << true;
    QTest::newRow("major") << "2.0"
                           << "1.9.9" << true;
    // A missing part counts as zero, so 2 and 2.0.0 are equal and neither is newer.
    QTest::newRow("missing part is zero") << "2.0.0"
                                          << "2" << false;
    // A non-numeric or empty part on either side makes the answer "not newer".
    QTest::newRow("not a version") << "abc"
                                   << "1.0.5" << false;
    QTest::newRow("empty part") << "1..6"
                                << "1.0.5" << false;
    QTest::newRow("installed not a version") << "1.0.6"
                                             << "" << false;
}

void UpdateTest::versionComparison() {
    QFETCH(QString, latest);
    QFETCH(QString, current);
    QFETCH(bool, newer);
    QCOMPARE(AppVersion::isNewer(latest, current), newer);
}

void UpdateTest::actionByConnectivity_data() {
    using K = ConnectivityKind;
    using A = UpdateManager::Action;
    QTest::addColumn<QList<ConnectivityKind>>("kinds");
    QTest::addColumn<UpdateManager::Action>("action");
    QTest::newRow("mobile") << QList{K::Mobile} << A::Ask;
    // Any mobile link makes the manager ask, even when wifi is also present.
    QTest::newRow("mobile beats wifi") << QList{K::Wifi, K::Mobile} << A::Ask;
    QTest::newRow("wifi") << QList{K::Wifi} << A::Start;
    QTest::newRow("ethernet") << QList{K::Ethernet} << A::Start;
    QTest::newRow("bluetooth") << QList{K::Bluetooth} << A::Nothing;
    QTest::newRow("other") << QList{K::Other} << A::Nothing;
    // No connectivity at all also asks rather than starting.
    QTest::newRow("none asks") << QList{K::None} << A::Ask;
}

void UpdateTest::actionByConnectivity() {
    QFETCH(QList<ConnectivityKind>, kinds);
    QFETCH(UpdateManager::Action, action);
    QCOMPARE(UpdateManager::actionFor(kinds), action);
}

void UpdateTest::progressMapping() {
    auto& manager = UpdateManager::instance();
    UpdateProgress record;
    record.percent = 42;
    manager.onProgress(record);
    // 42 percent maps to 0.42.
    QCOMPARE(manager.downloadProgress(), 0.42);
    record.percent.reset();
    manager.onProgress(record);
    // A record without a percent keeps the last value.
    QCOMPARE(manager.downloadProgress(), 0.42);
    record.percent = 80;
    record.status = UpdateProgress::Succeeded;
    manager.onProgress(record);
    // Success maps to 1.0 whatever percent the record carries.
    QCOMPARE(manager.downloadProgress(), 1.0);
}

void UpdateTest::installerSize_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("sizeMB");
    QTest::addColumn<bool>("matches");
    QTest::newRow("exact") << qint64(2 * mib) << "2.00" << true;
    // The size is compared at the precision of the announced text. 1.996 MiB rounds to 2.00 and
    // matches, while 2.01 does not.
    QTest::newRow("rounded up") << qint64(1.996 * mib) << "2.00" << true;
    QTest::newRow("off by a hundredth") << qint64(2.01 * mib) << "2.00" << false;
    // With a whole number announced, 45.4 MiB rounds to 45 and matches, while 45.6 rounds to 46
    // and does not.
    QTest::newRow("whole megabytes") << qint64(45.4 * mib) << "45" << true;
    QTest::newRow("whole megabytes off") << qint64(45.6 * mib) << "45" << false;
    QTest::newRow("not a number") << qint64(2 * mib) << "2 MB" << false;
    // An empty file never matches, even against "0.0".
    QTest::newRow("empty file") << qint64(0) << "0.0" << false;
}

void UpdateTest::installerSize() {
    QFETCH(qint64, bytes);
    QFETCH(QString, sizeMB);
    QFETCH(bool, matches);
    QCOMPARE(InstallerCheck::sizeMatches(bytes, sizeMB), matches);
}

void UpdateTest::failedQueryLeavesLatestAtInstalled() {
    auto& manager = UpdateManager::instance();
    // 1.0.10 is newer than the installed 1.0.9 only when parts are compared as numbers.
    m_service.script("POST", "/api/version/",
                     {200, versionReply("1.0.10", "https://example.invalid/s.exe", "12.5")});
    auto answer = TestApp::await(manager.getUpdateInfo());
    QVERIFY(answer);
    QCOMPARE(manager.latestVersion(), QStringLiteral("1.0.10"));
    QCOMPARE(manager.currentVersion(), QStringLiteral("1.0.9"));
    QVERIFY(manager.newVersionAvailable());
    const auto sent = QJsonDocument::fromJson(QByteArray::fromStdString(m_service.last().body));
    // The request names the device, the installed version and, as architecture, the computer name
    // set in initTestCase.
    QCOMPARE(sent.object(),
             (QJsonObject{{"device", "windows"}, {"version", "1.0.9"}, {"architecture", "desk"}}));

    m_service.clear();
    // A reply without a data object yields no answer, and the latest version falls back to the
    // installed one.
    m_service.script("POST", "/api/version/", {200, R"({"statusCode":200,"msg":"ok"})"});
    answer = TestApp::await(manager.getUpdateInfo());
    QVERIFY(!answer);
    QCOMPARE(manager.latestVersion(), QStringLiteral("1.0.9"));
    QVERIFY(!manager.newVersionAvailable());
}

void UpdateTest::plainHttpInstallerIsNeverFetched() {
    auto& manager = UpdateManager::instance();
    m_service.script("GET", "/setup.exe", {200, "MZ..."});
    // An http installer URL: the download is refused at once and a notice is shown.
    manager.startDownload({qs(m_service.root()) + "/setup.exe", "1.0.10", "0.01"});
    QVERIFY(!manager.downloading());
    QCOMPARE(notices(), QStringList{Messages::translate(QStringLiteral("下载失败"))});
    // Gives any stray request time to arrive before checking that none reached the service.
    QTest::qWait(100);
    QVERIFY(m_service.requests().empty());
}

AppUpdateResponseEntity UpdateTest::download(const LoopbackTlsServer& server, const QString& size) {
    AppUpdateResponseEntity update{qs(server.url()), QStringLiteral("1.0.10"), size};
    UpdateManager::instance().startDownload(update);
    return update;
}

void UpdateTest::downloadPausesOnMobileAndResumesWithRange() {
    auto& manager = UpdateManager::instance();
    const std::string content = pattern(2 * mib);
    LoopbackTlsServer server("/tarvio-setup.exe", content);
    download(server, QStringLiteral("2.00"));
    QVERIFY(manager.downloading());
    // Waits until more than 10 percent has arrived, so the pause below lands mid-file.
    QTRY_VERIFY_WITH_TIMEOUT(manager.downloadProgress() > 0.1, 10000);

    // Switching to mobile pauses the download, so progress stays still for the 300 ms wait.
    manager.onConnectivityChanged({ConnectivityKind::Mobile});
    const double paused = manager.downloadProgress();
    QTest::qWait(300);
    QCOMPARE(manager.downloadProgress(), paused);
    QVERIFY(paused < 1.0);

    manager.onConnectivityChanged({ConnectivityKind::Wifi});
    QTRY_VERIFY_WITH_TIMEOUT(!manager.installerPath().isEmpty(), 20000);
    QCOMPARE(manager.downloadProgress(), 1.0);
    const auto ranges = server.ranges();
    // Exactly two requests: the first with no Range header, the second resuming from a later
    // offset rather than from 0.
    QCOMPARE(ranges.size(), size_t(2));
    QCOMPARE(ranges.front(), std::string());
    QVERIFY2(ranges.back().rfind("bytes=", 0) == 0 && ranges.back() != "bytes=0-",
             ranges.back().c_str());
    QFile file(manager.installerPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == QByteArray::fromStdString(content));
    file.close();

    // A complete file of the announced size is handed over by opening the download folder once,
    // with no notice.
    manager.startInstall();
    QCOMPARE(m_reveals.opened.size(), 1);
    QCOMPARE(m_reveals.opened.constFirst(), QUrl::fromLocalFile(UpdateManager::downloadDir()));
    QVERIFY(notices().isEmpty());
    QVERIFY(manager.downloading());

    // A file that changed after the check is not handed over; the download starts afresh.
    QFile::resize(manager.installerPath(), mib);
    // After truncation to 1 MiB, the size check fails. Nothing is opened, the install notice
    // appears and the manager stops downloading.
    manager.startInstall();
    QCOMPARE(m_reveals.opened.size(), 1);
    QCOMPARE(notices(), QStringList{Messages::translate(QStringLiteral("安装失败"))});
    QVERIFY(!manager.downloading());
}

void UpdateTest::wrongSizeIsNotHandedOverAndCanBeRetried_data() {
    QTest::addColumn<qsizetype>("served");
    QTest::addColumn<QString>("announced");
    // 2 MiB served but 1.50 announced, and 1 MiB served but 2.00 announced. Either way the size
    // check rejects the file.
    QTest::newRow("larger than announced") << 2 * mib << "1.50";
    QTest::newRow("smaller than announced") << mib << "2.00";
}

void UpdateTest::wrongSizeIsNotHandedOverAndCanBeRetried() {
    QFETCH(qsizetype, served);
    QFETCH(QString, announced);
    auto& manager = UpdateManager::instance();
    // Relies on the previous test having left the shared manager idle.
    QVERIFY(!manager.downloading());
    LoopbackTlsServer server("/tarvio-setup.exe", pattern(served));
    download(server, announced);
    QTRY_VERIFY_WITH_TIMEOUT(!manager.downloading(), 20000);
    QCOMPARE(notices(), QStringList{Messages::translate(QStringLiteral("下载失败"))});
    QVERIFY(manager.installerPath().isEmpty());
    QCOMPARE(manager.downloadProgress(), 0.0);
    manager.startInstall();
    QVERIFY(m_reveals.opened.isEmpty());
    // A rejected file is removed as well as left unrecorded.
    QVERIFY(!QFile::exists(UpdateManager::downloadDir() + "/tarvio-setup.exe"));

    // Tried again with the right size, it goes through.
    download(server, QString::number(double(served) / mib, 'f', 2));
    QTRY_VERIFY_WITH_TIMEOUT(!manager.installerPath().isEmpty(), 20000);
    // With the installer removed, startInstall reports the install notice.
    QFile::remove(manager.installerPath());
    manager.startInstall();
    QCOMPARE(notices(), QStringList{Messages::translate(QStringLiteral("安装失败"))});
}

void UpdateTest::aboutPageCanBeLeftDuringQuery() {
    m_service.script("POST", "/api/version/",
                     {200, versionReply("1.0.11", "https://example.invalid/s.exe", "3"), {}, true});
    Router::instance().setRoutes(MyApp::routes());
    Router::instance().replaceAll(QStringLiteral("/about"));
    auto* controller = qobject_cast<AboutController*>(Router::instance().currentController());
    QVERIFY(controller);
    QVERIFY(controller->isChecking());
    QTRY_COMPARE(m_service.requests("POST", "/api/version/").size(), size_t(1));
    // Becomes null once the page's controller is destroyed.
    QPointer<AboutController> watched(controller);
    Router::instance().replaceAll(QStringLiteral("/notFound"));
    QTRY_VERIFY(!watched);
    m_service.release();
    // The query started by the closed page still completes and updates the manager.
    QTRY_COMPARE(UpdateManager::instance().latestVersion(), QStringLiteral("1.0.11"));

    // A page whose query ends while it is shown stops checking.
    m_service.clear();
    // A failing reply ends the check on the open page and leaves the latest version from before.
    m_service.script("POST", "/api/version/", {500, ""});
    Router::instance().replaceAll(QStringLiteral("/about"));
    controller = qobject_cast<AboutController*>(Router::instance().currentController());
    QVERIFY(controller);
    QTRY_VERIFY(!controller->isChecking());
    QCOMPARE(UpdateManager::instance().latestVersion(), QStringLiteral("1.0.11"));
}

QTEST_MAIN(UpdateTest)
#include "tst_update.moc"
