/*
 * Drives the application's main window with mouse, wheel and key input, page by page, and checks
 * what a user would see. There are two ServiceDouble instances: Global::releaseURL points at
 * m_service, and api::init points the engine client at m_engine's port. initTestCase loads the
 * root once. init resets the locale, window size, route and notices before each test. cleanup
 * closes open dialogs, releases held replies, returns to /notFound and empties the task model and
 * both doubles, so no test inherits another's state. The anonymous-namespace helpers build canned
 * search replies, add tasks directly to the download manager and read window pixels.
 */
#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Locale/Messages.h"
#include "Global.h"
#include "MyApp.h"
#include "MyAppController.h"
#include "ServiceDouble.h"
#include "TaskSamples.h"
#include "TestApp.h"
#include "WindowDriver.h"
#include "pages/DownloadScreen/DownloadController.h"
#include "pages/SearchScreen/SearchScreenController.h"
#include "pages/SearchTrendsScreen/SearchTrendsController.h"
#include "toolkit/Async.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Locator.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"
#include "toolkit/Translation.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// Links the statically built Tarvio QML module for the root window's import.
Q_IMPORT_QML_PLUGIN(TarvioPlugin)

using TaskSamples::twoFiles;
using WindowDriver::click;
using WindowDriver::find;

namespace {
// One info hash, used in the magnet of added tasks and typed into the share field.
const QString hash = QStringLiteral("1111111111111111111111111111111111111111");

// Looks up a source string in the message catalogue, so labels are found in the active language;
// init sets that language to English.
QString key(const char* text) {
    return Messages::translate(QString::fromUtf8(text));
}

// A search reply with `count` results: the first half with names over three lines, the rest
// with one, so that cards built late differ in height from those the list has seen.
std::string resultList(int count) {
    QJsonArray data;
    for (int i = 0; i < count; ++i) {
        // With count 80, results 0–39 get twenty repeats of "long name " and results 40–79 get
        // none. With count 3, only result 0 is long, because 3 / 2 is 1.
        const QString name = QStringLiteral("result %1 ").arg(i) +
                             QString(QStringLiteral("long name ")).repeated(i < count / 2 ? 20 : 0);
        data.append(QJsonObject{{"res", QJsonObject{{"id", i + 1},
                                                    {"detailid", i + 1},
                                                    {"filename", name},
                                                    {"size", 2048},
                                                    {"ctime", "2024-01-02"}}}});
    }
    // Wraps the results in the reply envelope: status, message, data and page size.
    return QJsonDocument(
               QJsonObject{{"statusCode", 200}, {"msg", "ok"}, {"data", data}, {"pagesize", 100}})
        .toJson()
        .toStdString();
}

// Builds a task named "pack" and appends it straight into the manager's model with the manager as
// its parent. No engine call is made, and cleanup's clear() removes it.
DownloadTask* addTask(DownloadStatus status) {
    DownloadTask::Init init;
    init.createAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    init.name = QStringLiteral("pack");
    init.savepath = QStringLiteral("/tmp/downloads");
    init.status = status;
    init.magnet = QStringLiteral("magnet:?xt=urn:btih:") + hash;
    auto* task = new DownloadTask(init, &DownloadManager::instance());
    DownloadManager::instance().taskModel()->append(task);
    return task;
}

// Returns null for a null root, so a missing page fails at QVERIFY instead of crashing.
QObject* findObject(QObject* root, const QString& name) {
    return root ? root->findChild<QObject*>(name) : nullptr;
}

// The colour the window shows at a point of the item.
QColor shownAt(QQuickWindow* window, QQuickItem* item, QPointF at) {
    // grabWindow returns device pixels, so the scene point is scaled first: on a 2× screen, scene
    // point (10, 10) reads pixel (20, 20).
    const QImage frame = window->grabWindow();
    const QPointF scene = item->mapToScene(at) * window->devicePixelRatio();
    return frame.pixelColor(scene.toPoint());
}

// The item's full bounds in scene coordinates, so items under different parents can be compared.
QRectF sceneRect(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}
}  // namespace

// The window under mouse and keys, page by page, against a service and an engine double.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialogsThatCannotLoadSaySo();
    void fileDialogsOpen_data();
    void fileDialogsOpen();
    void languageSwitchIsLive();
    void drawerClosesOnNavigation_data();
    void drawerClosesOnNavigation();
    void noticesShowAboveDrawersAndDialogs();
    void shareCancelClosesWhileSharing();
    void backToTopShowsTheFirstCard();
    void clearButtonKeepsTheField();
    void rightClickOnATaskOpensOnlyTheMenu();
    void fileTreeFollowsTheTheme();
    void hotListSpansStayWhole();
    void chipArrowsCoverNoCount();

private:
    QObject* open(const QString& route);
    // Opens one of the torrent picker, the file-choice dialog's folder picker and the scan
    // page's picture picker by the mouse.
    void openDialog(const QString& which);
    // Puts a task with two files on the downloads page and asks for its file-choice dialog;
    // false when the page is not there.
    [[nodiscard]] bool showFileChoice();

    QTemporaryDir m_dir;
    // Stands in for the release service; its URL goes into Global::releaseURL.
    ServiceDouble m_service;
    // Stands in for the download engine; api::init is pointed at its port.
    ServiceDouble m_engine;
    TestApp::Root m_root;
    // Shell controller registered on the window; languageSwitchIsLive reads its menu.
    MyAppController* m_shell = nullptr;
};

void WindowTest::initTestCase() {
    TestApp::usePreferences(m_dir);
    // Installed once here; tests switch its locale, and init sets it back to en_US.
    Translation::instance().install();
    // Engine calls go to the engine double on the loopback address.
    api::init(QStringLiteral("127.0.0.1:%1").arg(m_engine.port()), QStringLiteral("token"));
    Global::releaseURL = QString::fromStdString(m_service.apiUrl());
    // The search page shows the service's recommendations (the double's lists).
    Global::profile.profile.autoRecommend = true;
    m_root = TestApp::loadRoot();
    QVERIFY(m_root.window);
    // Several tests' assertions about the layout assume 480 by 800.
    m_root.window->resize(480, 800);
    Router::instance().setRoutes(MyApp::routes());
    // Registered only after the root window has loaded, because the controller is given that
    // window.
    m_shell = MyApp::registerController(m_root.window);
}

void WindowTest::init() {
    // Each test starts in English at 480 × 800 on /notFound, so no earlier test's language, size
    // or page carries over.
    Translation::instance().setLocale(QStringLiteral("en_US"));
    m_root.window->resize(480, 800);
    Router::instance().replaceAll(QStringLiteral("/notFound"));
    // Lets the route change settle before any notices are dismissed.
    QCoreApplication::processEvents();
    while (Notifier::instance().isVisible()) Notifier::instance().dismiss();
}

void WindowTest::cleanup() {
    // A dialog outlives the page that opened it.
    for (QObject* dialog : m_root.window->findChildren<QObject*>())
        if (dialog->inherits("QQuickDialog") && dialog->property("visible").toBool())
            QMetaObject::invokeMethod(dialog, "close");
    // Gives the closing dialogs time for their exit before pages are torn down.
    QTest::qWait(300);
    // Held replies are released before the doubles are cleared, so no request stays blocked.
    m_service.release();
    m_engine.release();
    Router::instance().replaceAll(QStringLiteral("/notFound"));
    // Runs deferred deletes so the pages leaving the stack are gone before their tasks are
    // removed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DownloadManager::instance().taskModel()->clear();
    m_service.clear();
    m_engine.clear();
}

// Returns the current page once it is visible, fully opaque and laid out. If qWaitFor gives up
// (five seconds by default), it returns null, but only after the extra wait.
QObject* WindowTest::open(const QString& route) {
    Router::instance().replaceAll(route);
    QObject* page = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        page = TestApp::currentPage(m_root);
        auto* item = qobject_cast<QQuickItem*>(page);
        return item && item->isVisible() && qFuzzyCompare(item->opacity(), 1.0) &&
               item->width() > 0;
    });
    QTest::qWait(400);  // the page's own transition and first layout
    return shown ? page : nullptr;
}

bool WindowTest::showFileChoice() {
    // A task whose metadata fetch succeeded, holding two resolved files, which the dialog then
    // lists.
    DownloadTask* task = addTask(DownloadStatus::FetchMetadataSuccess);
    task->setResolveResult(twoFiles());
    open(QStringLiteral("/download"));
    // A null cast means /download did not open.
    auto* page = qobject_cast<DownloadController*>(Router::instance().currentController());
    if (!page) return false;
    // Started without being awaited, so the test can work with the dialog while it is open.
    Async::runDetached(page->showResolveDialog(task));
    return true;
}

void WindowTest::openDialog(const QString& which) {
    if (which == QLatin1String("torrent")) {
        open(QStringLiteral("/download"));
        // Each label is found first, then 300 ms pass, so the menu has finished opening before the
        // click lands.
        QVERIFY(click(m_root.window, key("添加任务")));
        QTRY_VERIFY(find(m_root.window, key("从种子文件添加任务")));
        QTest::qWait(300);
        QVERIFY(click(m_root.window, key("从种子文件添加任务")));
    } else if (which == QLatin1String("folder")) {
        // QVERIFY in this void helper returns only from the helper; the caller's later checks then
        // fail.
        QVERIFY(showFileChoice());
        QTRY_VERIFY(find(m_root.window, key("选择下载目录")));
        QTest::qWait(300);
        QVERIFY(click(m_root.window, key("选择下载目录")));
    } else {
        open(QStringLiteral("/scanQRCode"));
        QVERIFY(click(m_root.window, key("从相册选择")));
    }
}

void WindowTest::fileDialogsOpen_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("torrent file") << "torrent"
                                  << "torrentPicker";
    QTest::newRow("download folder") << "folder"
                                     << "folderPicker";
    QTest::newRow("picture") << "picture"
                             << "pictureDialog";
}

void WindowTest::fileDialogsOpen() {
    QFETCH(QString, which);
    QFETCH(QString, dialog);
    // Attached before opening, so any notice raised while opening is caught.
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);
    openDialog(which);
    QObject* picker = nullptr;
    // The assignment re-runs the lookup on each retry until the picker exists and is visible.
    QTRY_VERIFY((picker = findObject(m_root.window, dialog)) &&
                picker->property("visible").toBool());
    // No notice at all, so the picker opened without an error.
    QVERIFY(TestApp::drainNotifications(shown).isEmpty());
    // Closes the picker without choosing anything.
    QMetaObject::invokeMethod(picker, "reject");
    QTRY_VERIFY(!picker->property("visible").toBool());
}

void WindowTest::dialogsThatCannotLoadSaySo() {
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);
    // drainNotifications is compared against the title and text joined by '|', both in the active
    // language.
    const QString notice = key("错误") + u'|' + key("对话框无法打开");
    // A dialog page that does not load.
    QCOMPARE(TestApp::await(Dialogs::instance().open(QStringLiteral("pages/NoSuchDialog.qml"))),
             QVariant());
    QCOMPARE(TestApp::drainNotifications(shown), QStringList{notice});
}

void WindowTest::languageSwitchIsLive() {
    QObject* page = open(QStringLiteral("/profile"));
    QVERIFY(page);
    QVERIFY(find(m_root.window, QStringLiteral("Me")));
    QVERIFY(click(m_root.window, QStringLiteral("languageList")));
    QTRY_VERIFY(find(m_root.window, QStringLiteral("Français")));
    // Waits for the list to finish opening before picking an entry.
    QTest::qWait(300);
    QVERIFY(click(m_root.window, QStringLiteral("Français")));

    // The page's own title and the tray menu speak the chosen language at once.
    QTRY_VERIFY(find(m_root.window, QStringLiteral("Moi")));
    QVERIFY(!find(m_root.window, QStringLiteral("Me")));
    // The translator and the global locale both switch to fr_FR.
    QCOMPARE(Translation::instance().locale(), QStringLiteral("fr_FR"));
    QCOMPARE(Global::localeName(), QStringLiteral("fr_FR"));
    QStringList menu;
    // Reads the shell menu's entries; the first and third must already be in French.
    for (QAction* item : m_shell->menu()->actions()) menu << item->text();
    QCOMPARE(menu.first(), QStringLiteral("Tout reprendre"));
    QCOMPARE(menu.at(2), QStringLiteral("Paramètres"));
}

void WindowTest::drawerClosesOnNavigation_data() {
    QTest::addColumn<QString>("entry");
    QTest::newRow("settings entry") << "Settings";
    QTest::newRow("user header") << "userProfile";
}

void WindowTest::drawerClosesOnNavigation() {
    QFETCH(QString, entry);
    // Every request to the service double gets three results, so the search page loads cleanly.
    m_service.scriptFallback({200, resultList(3)});
    QObject* page = open(QStringLiteral("/search"));
    QVERIFY(page);
    QObject* drawer = findObject(page, QStringLiteral("searchDrawer"));
    QVERIFY(drawer);
    QVERIFY(click(m_root.window, QStringLiteral("menuButton")));
    // Position 1.0 means the drawer is fully open.
    QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
    QVERIFY(click(m_root.window, entry));
    // Both the settings entry and the user header lead to /profile.
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/profile"));
    // The drawer must be hidden after navigating, not left over the new page.
    QTRY_VERIFY(!drawer->property("visible").toBool());
}

void WindowTest::noticesShowAboveDrawersAndDialogs() {
    // The notice as the window shows it, inside its rounded corners.
    const auto noticeShows = [this] {
        QQuickItem* bar = find(m_root.window, QStringLiteral("notificationBar"));
        if (!bar) return QImage();
        const qreal ratio = m_root.window->devicePixelRatio();
        // Inset 10 px on each side to skip the rounded corners, where the backdrop shows; then
        // scaled by the device ratio to match the grabbed pixels.
        const QRectF inner = sceneRect(bar).adjusted(10, 10, -10, -10);
        return m_root.window->grabWindow().copy(
            QRectF(inner.topLeft() * ratio, inner.size() * ratio).toRect());
    };
    // Pixels that differ by more than the notice's own slight translucency lets through.
    const auto differing = [](const QImage& a, const QImage& b) {
        // -1 marks images that cannot be compared, so a QCOMPARE against 0 fails.
        if (a.size() != b.size() || a.isNull()) return -1;
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                // A pixel counts when any channel differs by more than 16 of 255.
                if (qAbs(p.red() - q.red()) > 16 || qAbs(p.green() - q.green()) > 16 ||
                    qAbs(p.blue() - q.blue()) > 16)
                    ++count;
            }
        return count;
    };
    // Clears any earlier notice, so each capture shows this one notice, freshly shown.
    const auto showNotice = [] {
        while (Notifier::instance().isVisible()) Notifier::instance().dismiss();
        Notifier::instance().show(QStringLiteral("Download failed"), QStringLiteral("x"));
        QTest::qWait(500);  // the notice's slide-in
    };
    m_service.scriptFallback({200, resultList(3)});
    QObject* page = open(QStringLiteral("/search"));
    QVERIFY(page);
    showNotice();
    // Reference image of the notice over the bare search page.
    const QImage alone = noticeShows();
    QVERIFY(!alone.isNull());
    Notifier::instance().dismiss();  // it lies over the menu button
    QTest::qWait(300);

    QObject* drawer = findObject(page, QStringLiteral("searchDrawer"));
    QVERIFY(click(m_root.window, QStringLiteral("menuButton")));
    QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
    showNotice();
    // Zero differing pixels means the open drawer neither covers nor tints the notice.
    QCOMPARE(differing(noticeShows(), alone), 0);
    Notifier::instance().dismiss();
    QMetaObject::invokeMethod(drawer, "close");
    QTRY_VERIFY(!drawer->property("visible").toBool());

    // Above a modal dialog and its dimmed backdrop too.
    open(QStringLiteral("/profile"));
    showNotice();
    // A second reference on /profile, because the background behind the notice differs from the
    // search page's.
    const QImage onProfile = noticeShows();
    Notifier::instance().dismiss();
    QVERIFY(click(m_root.window, key("分享资源")));
    QTRY_VERIFY(find(m_root.window, QStringLiteral("shareField")));
    showNotice();
    // The same comparison with the share dialog and its dimmed backdrop open.
    QCOMPARE(differing(noticeShows(), onProfile), 0);
    Notifier::instance().dismiss();
    // The share dialog is looked up under the current page and closed there.
    QMetaObject::invokeMethod(
        findObject(TestApp::currentPage(m_root), QStringLiteral("shareDialog")), "close");
}

void WindowTest::shareCancelClosesWhileSharing() {
    open(QStringLiteral("/profile"));
    QVERIFY(click(m_root.window, key("分享资源")));
    QQuickItem* field = nullptr;
    QTRY_VERIFY(field = find(m_root.window, QStringLiteral("shareField")));
    QTest::qWait(300);
    // The trailing true makes the engine double hold this reply until release(), so the share is
    // still pending when Cancel is pressed.
    m_engine.scriptFallback({200, R"({"code":0,"data":{}})", "application/json", true});
    click(m_root.window, field);
    WindowDriver::type(m_root.window, QStringLiteral("magnet:?xt=urn:btih:") + hash);
    QVERIFY(click(m_root.window, QStringLiteral("shareConfirm")));
    QTRY_VERIFY(!m_engine.requests().empty());  // the share is on its way, held by the engine
    QVERIFY(click(m_root.window, key("取消")));
    QTRY_VERIFY(!find(m_root.window, QStringLiteral("shareField")));
    // Releasing the held reply after cancelling must not bring the dialog back; 200 ms gives the
    // reply time to arrive.
    m_engine.release();
    QTest::qWait(200);
    QVERIFY(!find(m_root.window, QStringLiteral("shareField")));
}

void WindowTest::backToTopShowsTheFirstCard() {
    // Eighty results: the first forty have three-line names and the rest have one, so card heights
    // change past the middle.
    m_service.scriptFallback({200, resultList(80)});
    QObject* page = open(QStringLiteral("/search"));
    QVERIFY(page);
    auto* search = qobject_cast<SearchScreenController*>(Router::instance().currentController());
    QVERIFY(search);
    // Awaited, so the list is filled from the scripted reply before it is measured.
    TestApp::await(search->search(QStringLiteral("q")));
    QQuickItem* list = nullptr;
    QTRY_VERIFY((list = find(m_root.window, QStringLiteral("resultList"))));
    QTRY_COMPARE(list->property("count").toInt(), 80);
    // Scroll far down by the wheel, as a user does (beside the cards, which take wheels of
    // their own).
    const QPoint centre(int(sceneRect(list).left()) + 3, int(sceneRect(list).center().y()));
    // Each event scrolls down by 1200 angle units; the loop stops after 400 events or once
    // contentY passes 5000.
    for (int i = 0; i < 400 && list->property("contentY").toReal() < 5000; ++i) {
        QWheelEvent wheel(centre, m_root.window->mapToGlobal(centre), {}, QPoint(0, -1200),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        wheel.setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch()));
        QCoreApplication::sendEvent(m_root.window, &wheel);
        // 20 ms lets the list apply each wheel event before the next one.
        QTest::qWait(20);
    }
    // Waits for the flick to settle before measuring.
    QTRY_VERIFY(!list->property("moving").toBool());
    // Measured from originY, because delegates of varying height can move the list's origin away
    // from 0.
    QVERIFY(list->property("contentY").toReal() - list->property("originY").toReal() > 3000);
    // Found first, then clicked once: a click inside QTRY_VERIFY runs again with each check.
    QTRY_VERIFY(find(m_root.window, QStringLiteral("backToTop")));
    QVERIFY(click(m_root.window, QStringLiteral("backToTop")));
    // One second for the scroll back to the top to finish.
    QTest::qWait(1000);
    // The first card sits at the top of the list, right under its margin.
    QQuickItem* first = nullptr;
    // Cards are the direct children of contentItem that carry an index; the one with index 0 is
    // the first card.
    for (QQuickItem* card : WindowDriver::itemsOfClass(list, "QQuickItem"))
        if (card->parentItem() == list->property("contentItem").value<QQuickItem*>() &&
            card->property("index").isValid() && card->property("index").toInt() == 0)
            first = card;
    QVERIFY(first);
    const qreal top = first->mapToItem(list, QPointF(0, 0)).y();
    // A top of 0 to 12 px puts the card at, or just under, the list's top margin.
    QVERIFY2(top >= 0 && top <= 12, qPrintable(QString::number(top)));
}

void WindowTest::clearButtonKeepsTheField() {
    open(QStringLiteral("/searchTrends"));
    auto* input = qobject_cast<SearchTrendsController*>(Router::instance().currentController());
    QVERIFY(input);
    QQuickItem* field = find(m_root.window, QStringLiteral("queryField"));
    QVERIFY(field);
    // The click gives the field focus, so typed keys reach it.
    click(m_root.window, field);
    WindowDriver::type(m_root.window, QStringLiteral("abc"));
    QTRY_COMPARE(input->queryText(), QStringLiteral("abc"));
    // After clearing, typing "x" without clicking again must reach both the controller and the
    // field, so focus stayed.
    QVERIFY(click(m_root.window, QStringLiteral("clearButton")));
    QTRY_COMPARE(input->queryText(), QString());
    WindowDriver::type(m_root.window, QStringLiteral("x"));
    QTRY_COMPARE(input->queryText(), QStringLiteral("x"));
    QCOMPARE(field->property("text").toString(), QStringLiteral("x"));
}

void WindowTest::rightClickOnATaskOpensOnlyTheMenu() {
    DownloadTask* task = addTask(DownloadStatus::FetchMetadataSuccess);
    task->setResolveResult(twoFiles());
    // Any request reaching the service double is recorded in requests() and gets this reply.
    m_service.scriptFallback({200, R"({"statusCode":200,"msg":"ok","data":{}})"});
    open(QStringLiteral("/download"));
    QQuickItem* row = nullptr;
    QTRY_VERIFY(row = find(m_root.window, QStringLiteral("pack")));
    // A right click only; the row's left-click handling must not run.
    click(m_root.window, row, Qt::RightButton);
    QTest::qWait(500);
    // The menu is up; the row's tap action (the file-choice dialog and a share) did not run.
    QVERIFY(!find(m_root.window, key("选择下载目录")));
    // An empty request list shows the tap action's share never started.
    QVERIFY(m_service.requests().empty());
    QVERIFY(find(m_root.window, key("删除任务")));
}

void WindowTest::fileTreeFollowsTheTheme() {
    // The engine's theme mode as the task manager fills it in.
    api::DownloaderConfig config = DownloadManager::instance().downloaderConfig();
    config.extra.themeMode = QStringLiteral("dark");
    DownloadManager::instance().setDownloaderConfig(config);
    QVERIFY(showFileChoice());
    QQuickItem* tree = nullptr;
    QTRY_VERIFY(tree = find(m_root.window, QStringLiteral("fileTree")));
    // Waits out the dialog's opening before reading pixels.
    QTest::qWait(400);
    // Below the two rows the tree shows its own background, light in the light dialog.
    const QColor below =
        shownAt(m_root.window, tree, QPointF(tree->width() / 2, tree->height() - 6));
    // Lightness is on a 0–255 scale; the colour's name is logged on failure.
    QVERIFY2(below.lightness() > 200, qPrintable(below.name()));
}

// At 480 px in English.
void WindowTest::hotListSpansStayWhole() {
    m_service.scriptFallback({200, resultList(3)});
    QObject* page = open(QStringLiteral("/search"));
    QVERIFY(page);
    // Invoked by name with index 1; the span buttons checked below then appear.
    QMetaObject::invokeMethod(Router::instance().currentController(), "onHotPress", Q_ARG(int, 1));
    QQuickItem* span = nullptr;
    // Appears in English because init set en_US.
    QTRY_VERIFY(span = find(m_root.window, QStringLiteral("Within a month")));
    QTest::qWait(200);
    // The labels are message keys, so they resolve to English at this point.
    for (const char* label : {"一天内", "三天内", "一周内", "一个月内"}) {
        QQuickItem* button = find(m_root.window, key(label));
        QVERIFY2(button, label);
        // Every text item inside the button must be untruncated; the message names any that is
        // clipped.
        const auto texts = WindowDriver::itemsOfClass(button, "QQuickText");
        QVERIFY(!texts.isEmpty());
        for (QQuickItem* text : texts)
            QVERIFY2(!text->property("truncated").toBool(),
                     qPrintable(text->property("text").toString()));
    }
}

// At 480 px in English: no visible part of a count under an edge arrow, at either end.
void WindowTest::chipArrowsCoverNoCount() {
    // Three completed tasks give the chips counts to show.
    for (int i = 0; i < 3; ++i) addTask(DownloadStatus::Completed);
    open(QStringLiteral("/download"));
    QQuickItem* strip = find(m_root.window, QStringLiteral("chipStrip"));
    QVERIFY(strip);
    // Everything matched by the two labels; only the QQuickToolButton matches are treated as
    // arrows.
    const auto arrows = [this] {
        return WindowDriver::findAll(m_root.window, key("全部")) +
               WindowDriver::findAll(m_root.window, key("已删除"));
    };
    const auto badgesUnderArrows = [&] {
        QStringList covered;
        const QRectF shown = sceneRect(strip);
        for (QQuickItem* arrow : arrows()) {
            if (!arrow->inherits("QQuickToolButton")) continue;
            for (QQuickItem* badge :
                 WindowDriver::findAll(m_root.window, QStringLiteral("chipCount"))) {
                // Only the part of a badge inside the strip's visible area counts, so badges
                // scrolled out of view are ignored.
                const QRectF part = sceneRect(badge) & shown;
                if (!part.isEmpty() && part.intersects(sceneRect(arrow)))
                    covered << badge->property("text").toString();
            }
        }
        return covered;
    };
    bool sawArrow = false;
    // Two passes: one at the start, one after the right-hand arrow has scrolled the strip to its
    // far end.
    for (int step = 0; step < 2; ++step) {
        for (QQuickItem* arrow : arrows()) sawArrow |= arrow->inherits("QQuickToolButton");
        QCOMPARE(badgesUnderArrows(), QStringList());
        // Bring the far end into view by its arrow.
        for (QQuickItem* arrow : arrows())
            if (arrow->inherits("QQuickToolButton") && arrow->x() > 100)
                click(m_root.window, arrow);
        QTest::qWait(300);
    }
    QVERIFY(sawArrow);  // the chips do run past the strip at this width
}

// Builds the application object the window needs and runs the private slots in declaration order.
QTEST_MAIN(WindowTest)
#include "tst_window.moc"
