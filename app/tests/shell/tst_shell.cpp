/*
 * Tests the tray controller of the real main window against a scripted engine double. initTestCase
 * gives the process a throwaway home and preferences, scripts the engine with one paused and one
 * running task, adds both to the task manager, loads the root window and registers the controller
 * on it. Qt Test runs the slots in declaration order and they share this state, so the pause and
 * continue test relies on the tasks from set-up, and the close test, declared last, ends the event
 * loop and stops the engine. Menu actions are reached by index: 0 continue all, 1 pause all, 2
 * settings, 3 quit.
 */
#include "Core/Download/DownloadManager.h"
#include "Core/Locale/Messages.h"
#include "EngineDouble.h"
#include "MyApp.h"
#include "MyAppController.h"
#include "ServiceDouble.h"
#include "TestApp.h"
#include "common/utils/AppExit.h"
#include "toolkit/Router.h"
#include "toolkit/Translation.h"

#include <QAction>
#include <QLibrary>
#include <QMenu>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

namespace {
// hashP belongs to the task scripted as paused (t-p) and hashR to the running one (t-r).
const QString hashP = QStringLiteral("1111111111111111111111111111111111111111");
const QString hashR = QStringLiteral("2222222222222222222222222222222222222222");

QString magnet(const QString& hash) {
    return QStringLiteral("magnet:?xt=urn:btih:") + hash;
}

}  // namespace

// The window and the tray: the menu's four actions, and what closing the window does.
class ShellTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void menuInOrderAndTranslated();
    void pauseAllAndContinueAll();
    void settingsShowsTheProfile();
    void closeWithoutTrayQuitsOnce();

private:
    // The index follows the menu order that menuInOrderAndTranslated checks.
    QAction* action(int index) const { return m_controller->menu()->actions().at(index); }

    QTemporaryDir m_dir;
    ServiceDouble m_engine;
    TestApp::Root m_root;
    MyAppController* m_controller = nullptr;
};

void ShellTest::initTestCase() {
    // HOME and the preferences both point into m_dir, which lives as long as the test object.
    qputenv("HOME", m_dir.path().toUtf8());
    TestApp::usePreferences(m_dir);
    const QString downloads = m_dir.filePath(QStringLiteral("downloads"));
    QDir().mkpath(downloads);
    DownloadManager::setDbPath(m_dir.filePath(QStringLiteral("_downloads.db")));
    m_engine.scriptFallback({200, EngineDouble::ok()});
    m_engine.script("GET", "/api/v1/config", {200, EngineDouble::config(downloads, 3)});
    // The engine reports t-p as "pause" and t-r as "running", each at 10 of 1000 bytes;
    // pauseAllAndContinueAll depends on there being exactly one of each.
    m_engine.script(
        "GET", "/api/v1/tasks",
        {200, EngineDouble::listReply({EngineDouble::task("t-p", magnet(hashP), hashP, "pause", 10,
                                                          1000, "p", downloads),
                                       EngineDouble::task("t-r", magnet(hashR), hashR, "running",
                                                          10, 1000, "r", downloads)})});
    EngineDouble::useStandIn(m_engine);
    TestApp::await(DownloadManager::instance().init());
    // Each magnet is added under the first digit of its hash as the name ("1" and "2"), so the
    // manager holds tasks that match the scripted list.
    for (const QString& hash : {hashP, hashR})
        TestApp::await(DownloadManager::instance().downloadWithMagnet(magnet(hash), hash.left(1),
                                                                      Source::Other));

    m_root = TestApp::loadRoot();
    QVERIFY(m_root.window);
    Router::instance().setRoutes(MyApp::routes());
    // Starting on /notFound lets settingsShowsTheProfile see the route change to /profile.
    Router::instance().replaceAll(QStringLiteral("/notFound"));
    m_controller = MyApp::registerController(m_root.window);
    QVERIFY(m_controller);
}

void ShellTest::menuInOrderAndTranslated() {
    // Labels are compared against the translated keys in both locales, so both the order and the
    // translation of all four actions are checked.
    const QStringList keys{"全部继续", "全部暂停", "设置", "退出"};
    for (const QString& locale : {QStringLiteral("zh_CN"), QStringLiteral("en_US")}) {
        Translation::instance().setLocale(locale);
        QStringList labels;
        for (QAction* item : m_controller->menu()->actions()) labels << item->text();
        QStringList expected;
        for (const QString& key : keys) expected << Messages::translate(key);
        QCOMPARE(labels, expected);
    }
    QCOMPARE(m_controller->tray()->toolTip(), QStringLiteral("tarvio"));
    QVERIFY(!m_controller->tray()->icon().isNull());
}

void ShellTest::pauseAllAndContinueAll() {
    // Only the downloading task is paused, only the paused one continued.
    action(1)->trigger();
    // QTRY waits for the asynchronous request: one pause for the running task and none for the
    // paused one.
    QTRY_COMPARE(m_engine.requests("PUT", "/api/v1/tasks/t-r/pause").size(), size_t(1));
    QCOMPARE(m_engine.requests("PUT", "/api/v1/tasks/t-p/pause").size(), size_t(0));
    m_engine.clear();
    // The fallback is scripted again after clear() so that the continue requests still get an ok
    // reply.
    m_engine.scriptFallback({200, EngineDouble::ok()});
    action(0)->trigger();
    QTRY_VERIFY(m_engine.requests("PUT", "/api/v1/tasks/t-p/continue").size() >= 1);
}

void ShellTest::settingsShowsTheProfile() {
    // Hiding the window first shows that the Settings action brings it back.
    m_root.window->hide();
    action(2)->trigger();
    QVERIFY(m_root.window->isVisible());
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/profile"));
    const int depth = Router::instance().depth();
    // A second Settings while already on /profile must not push another page, so the stack depth
    // stays the same.
    action(2)->trigger();
    QCOMPARE(Router::instance().depth(), depth);
}

void ShellTest::closeWithoutTrayQuitsOnce() {
    QLibrary standIn(QCoreApplication::applicationDirPath() +
                     QStringLiteral("/libstand_in_api_dlengine.so"));
    const auto stops = reinterpret_cast<int (*)()>(standIn.resolve("StandInStops"));
    QVERIFY(stops);
    QCOMPARE(stops(), 0);
    // No tray host here: a hidden window could never come back, so closing quits.
    QVERIFY(!m_controller->trayShown());
    QSignalSpy quitting(&AppExit::instance(), &AppExit::quitting);
    // The quit path ends the event loop that runs the application: run one for it to end.
    QTimer::singleShot(0, m_root.window, [this] { m_root.window->close(); });
    // A 15 s watchdog exits with code 2, so a quit path that never ends the loop fails the
    // comparison with 0 instead of hanging.
    QTimer::singleShot(15000, qApp, [] { QCoreApplication::exit(2); });
    QCOMPARE(QCoreApplication::exec(), 0);
    // The quit emits quitting once and stops the engine once.
    QCOMPARE(quitting.size(), 1);
    QCOMPARE(stops(), 1);
    // A second exit from the tray after the first: nothing more.
    action(3)->trigger();
    action(3)->trigger();
    // The 300 ms wait lets any queued work from the two triggers run before the counts are checked
    // again.
    QTest::qWait(300);
    QCOMPARE(quitting.size(), 1);
    QCOMPARE(stops(), 1);
}

QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
