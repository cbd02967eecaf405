/*
 * Drives the app's start-up and the global services around it. Most tests call start(), which runs
 * Global::init without a window, waits for the coroutine to finish and returns the names of
 * start-up steps that failed. The tests then check the first-run flag, the stored profile and its
 * locale, the start-up notice, the client log's permissions, QML error reporting, profile saving
 * and download pausing on mobile networks. init() gives every test a new temporary preferences
 * folder. initTestCase sets the engine library and downloads table path once, before any start.
 * Global, StorageUtil, Notifier and LogManager are process-wide, so state such as Global::profile
 * carries from one test to the next unless a test resets it.
 */
#include "Core/Crash/CrashReporter.h"
#include "Core/Download/DownloadManager.h"
#include "Core/Download/LibDlengine/entry/LibdlengineBootNative.h"
#include "Core/Locale/Messages.h"
#include "Core/Log/LogManager.h"
#include "Core/Setting/SettingManager.h"
#include "Global.h"
#include "TestApp.h"
#include "WindowDriver.h"
#include "common/Event/EventManager.h"
#include "common/Event/Events.h"
#include "common/utils/ServiceNetwork.h"
#include "common/utils/storage.h"
#include "toolkit/Notifier.h"
#include "toolkit/Translation.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// Links the statically built QML plugin into this binary, so the module can be imported by the
// engines and the root window the tests create.
Q_IMPORT_QML_PLUGIN(TarvioPlugin)

class GlobalTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // emplace() destroys the previous QTemporaryDir, which removes its folder, and builds a new
    // empty one. So every test begins with no stored preferences, and firstRunFlag can rely on
    // that.
    void init() { TestApp::usePreferences(m_dir.emplace()); }
    void cleanupTestCase();
    void firstRunFlag();
    void storedRecordAppliesItsLocale();
    void failingStepLeavesTheRestRunning();
    void qmlErrorsReachTheCrashReportOnce();
    void saveProfileStoresAndAnnounces();
    void mobileNetworkPause_data();
    void mobileNetworkPause();
    void startupNoticeSpeaksTheDeviceLanguage();
    void logIsTheUsersOwn();

private:
    // Lines of the client log that contain `text`.
    static int logLines(const QString& text) {
        QFile file(LogManager::logger().path());
        // -1 means the log could not be read. failingStepLeavesTheRestRunning floors its earlier
        // count at 0 with qMax before taking the difference.
        if (!file.open(QIODevice::ReadOnly)) return -1;
        // QString::count counts every occurrence in the whole file, so a line holding the text
        // twice adds two. Callers only ever compare a count taken before an action with one taken
        // after it.
        return int(QString::fromUtf8(file.readAll()).count(text));
    }
    // nullptr means no window, so nothing is shown. TestApp::await blocks until the coroutine ends
    // and hands back its list of failed step names.
    QStringList start() { return TestApp::await(Global::init(nullptr)); }
    // Held in an optional so init() can replace the folder per test.
    std::optional<QTemporaryDir> m_dir;
    // Lives for the whole test case, because initTestCase points DownloadManager's table file into
    // it and every start reuses that path.
    QTemporaryDir m_downloads;
};

void GlobalTest::initTestCase() {
    // The downloads step starts an engine that answers nothing and keeps its table here.
    LibdlengineBootNative::setLibraryPath(QCoreApplication::applicationDirPath() +
                                          QStringLiteral("/libstand_in_dlengine.so"));
    // Keeps the downloads table inside the case's temporary folder, away from the shared app files
    // folder.
    DownloadManager::setDbPath(m_downloads.filePath(QStringLiteral("_downloads.db")));
    // A log that an earlier run left readable to everyone, as the first start finds it.
    const QString logs = Global::appFilesDir() + QStringLiteral("/logs");
    QVERIFY(QDir().mkpath(logs));
    QFile log(logs + QStringLiteral("/client.log"));
    // Append creates the file if it is missing without truncating anything an earlier run wrote.
    QVERIFY(log.open(QIODevice::Append));
    log.close();
    // Group and other read bits are set on purpose; logIsTheUsersOwn expects start-up to strip
    // them.
    const auto everyoneReads =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(log.fileName(), everyoneReads));
    // Execute for everyone lets any user enter the folder; start-up must narrow it to owner-only.
    QVERIFY(QFile::setPermissions(
        logs, everyoneReads | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
}

void GlobalTest::cleanupTestCase() {
    // The update checks that each start left running end before the process does.
    QTRY_VERIFY(ServiceNetwork::manager().findChildren<QNetworkReply*>().isEmpty());
}

void GlobalTest::logIsTheUsersOwn() {
    start();
    const QFileInfo log(LogManager::logger().path());
    QCOMPARE(log.fileName(), QStringLiteral("client.log"));
    // Permissions of the file as a whole: owner read and write only; the folder owner-only.
    const auto modeOf = [](const QString& path) {
        // The User flags describe the current user's own access and mirror the owner bits here.
        // Masking them out leaves only the file's mode bits to compare.
        return QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    // Equivalent to mode 0600: the group and other read bits set in initTestCase are gone.
    QCOMPARE(modeOf(log.filePath()), QFile::ReadOwner | QFile::WriteOwner);
    // Equivalent to mode 0700 on the logs folder.
    QCOMPARE(modeOf(log.absolutePath()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void GlobalTest::firstRunFlag() {
    start();
    // True only because init() supplied an empty preferences folder.
    QVERIFY(Global::isFirstOpen);
    // GetBool yields an optional; an empty optional would mean nothing was stored. Here it must
    // hold false after the first start and still hold false after the second.
    QCOMPARE(StorageUtil::instance().GetBool(), std::optional<bool>(false));
    // Same preferences folder as the first start, since init() runs once per test.
    start();  // the next start on this computer
    QVERIFY(!Global::isFirstOpen);
    QCOMPARE(StorageUtil::instance().GetBool(), std::optional<bool>(false));
}

void GlobalTest::storedRecordAppliesItsLocale() {
    SignInResultModel record;
    record.token = QStringLiteral("stored-token");
    record.username = QStringLiteral("someone");
    record.profile.locale = QStringLiteral("zh_CN");
    // The record is written before start(), so the profile step finds it; SetJson is awaited and
    // reports success as a bool.
    QVERIFY(TestApp::await(StorageUtil::instance().SetJson(record.toJson())));
    const QStringList failed = start();
    // On failure, the message lists every failed step name, joined with commas.
    QVERIFY2(!failed.contains(QStringLiteral("profile")), qPrintable(failed.join(',')));
    QCOMPARE(Global::profile.token, QStringLiteral("stored-token"));
    // The stored locale must reach both Global and the Translation singleton.
    QCOMPARE(Global::localeName(), QStringLiteral("zh_CN"));
    QCOMPARE(Translation::instance().locale(), QStringLiteral("zh_CN"));
}

void GlobalTest::failingStepLeavesTheRestRunning() {
    // Cleared because storedRecordAppliesItsLocale leaves a signed-in record in Global::profile.
    Global::profile = {};
    // Unparsable JSON under the "user_profile" preference makes the profile step fail.
    StorageUtil::instance().prefs()->setValue(QStringLiteral("user_profile"),
                                              QStringLiteral("{not json"));
    // The spy exists before start(), so it catches the notice raised by this start.
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);
    const QString logged = QStringLiteral("start-up step \"profile\" failed");
    // The log in appFilesDir outlives tests and runs, so only the growth across this start is
    // measured.
    const int loggedBefore = qMax(0, logLines(logged));
    const QStringList failed = start();
    QVERIFY(failed.contains(QStringLiteral("profile")));
    // Fresh preferences from init() keep this true, which shows steps after the failing one still
    // ran.
    QVERIFY(Global::isFirstOpen);  // a later step still ran
    QCOMPARE(Global::profile, SignInResultModel());
    // The notice speaks the user's language, not the names of the steps.
    QCOMPARE(shown.count(), 1);
    // Argument 1 of Notifier::shown carries the message text.
    QCOMPARE(shown.first().at(1).toString(),
             Messages::translate(QStringLiteral("启动未完成,部分功能可能无法使用")));
    QVERIFY(!shown.first().at(1).toString().contains(QStringLiteral("profile")));
    // Logged once.
    QCOMPARE(logLines(logged) - loggedBefore, 1);
}

void GlobalTest::qmlErrorsReachTheCrashReportOnce() {
    // A local engine, so only the reporter's watch on it sees these errors.
    QQmlEngine engine;
    CrashReporter::instance().watch(&engine);
    const QByteArray source = "import QtQml\nQtObject { Component.onCompleted: noSuchCall() }";
    const QString marker = QStringLiteral("noSuchCall");
    const int before = logLines(marker);
    // The same failing script is created twice; the reporter must record the second identical
    // error no more than once.
    for (int i = 0; i < 2; ++i) {
        QQmlComponent component(&engine);
        component.setData(source, QUrl(QStringLiteral("file:///crashy.qml")));
        // Creation still returns an object: an error thrown inside Component.onCompleted is
        // reported, but it does not abort creation.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY(object);
    }
    // Exactly one new occurrence of the marker across both creations.
    QCOMPARE(logLines(marker) - before, 1);
}

void GlobalTest::saveProfileStoresAndAnnounces() {
    int events = 0;
    QObject context;
    // events is captured by reference; &context is passed as the receiver and lives until the end
    // of this test.
    EventManager::instance().on<ProfileModelChangeEvent>(&context, [&] { ++events; });
    SignInResultModel record;
    record.token = QStringLiteral("new-token");
    record.favoriteList = {5};
    Global::SaveProfile(record);
    Global::SaveProfile(record);  // unchanged, still announced
    // QTRY_COMPARE runs the event loop, since announcements may be delivered after SaveProfile
    // returns.
    QTRY_COMPARE(events, 2);
    // The stored JSON must read back equal to the saved record, favourite list included.
    QCOMPARE(SignInResultModel::fromJson(*StorageUtil::instance().GetJson()), record);
}

void GlobalTest::mobileNetworkPause_data() {
    // Each row gives the reported connection kinds, the pause-on-mobile setting and whether
    // downloads must be paused. Pausing happens only when the setting is on and Mobile is among
    // the kinds, even beside Wifi.
    QTest::addColumn<QList<ConnectivityKind>>("kinds");
    QTest::addColumn<bool>("setting");
    QTest::addColumn<bool>("pauses");
    using K = ConnectivityKind;
    QTest::newRow("wifi and mobile, on") << QList<K>{K::Wifi, K::Mobile} << true << true;
    QTest::newRow("mobile, off") << QList<K>{K::Mobile} << false << false;
    QTest::newRow("wifi, on") << QList<K>{K::Wifi} << true << false;
    QTest::newRow("none, on") << QList<K>{K::None} << true << false;
}

void GlobalTest::mobileNetworkPause() {
    QFETCH(QList<ConnectivityKind>, kinds);
    QFETCH(bool, setting);
    QFETCH(bool, pauses);
    SettingManager::instance().setPauseOnMobileNetwork(setting);
    int paused = 0;
    Global::pauseRunningDownloads = [&] { ++paused; };
    Global::onConnectivityChanged(kinds);
    // One connectivity change pauses at most once.
    QCOMPARE(paused, pauses ? 1 : 0);
    Global::pauseRunningDownloads = nullptr;
}

void GlobalTest::startupNoticeSpeaksTheDeviceLanguage() {
    // The test runs with LANG=fr_FR.UTF-8 and no stored record: the device speaks French.
    QCOMPARE(QLocale::system().name(), QStringLiteral("fr_FR"));
    Global::profile = {};
    StorageUtil::instance().prefs()->setValue(QStringLiteral("user_profile"),
                                              QStringLiteral("{not json"));
    // A real root window is needed here, unlike start(), so the notice can appear as items in the
    // view.
    const TestApp::Root root = TestApp::loadRoot();
    QVERIFY(root.window);
    const QString french = Messages::keys()
                               .value(QStringLiteral("fr_FR"))
                               .value(QStringLiteral("启动未完成,部分功能可能无法使用"));
    QVERIFY(!french.isEmpty());
    // Same start-up as start(), but with the window, so the notice is shown in it.
    TestApp::await(Global::init(root.window));
    QTRY_VERIFY(WindowDriver::find(root.window, QStringLiteral("notificationBar")));
    // On failure, the message printed is what the notifier is currently showing.
    QTRY_VERIFY2(WindowDriver::find(root.window, french),
                 qPrintable(Notifier::instance().message()));
    // The notice is dismissed so it does not stay up at process exit.
    Notifier::instance().dismiss();
}

// QTEST_MAIN builds a GUI application object, which the QML windows and engines need.
QTEST_MAIN(GlobalTest)
#include "tst_global.moc"
