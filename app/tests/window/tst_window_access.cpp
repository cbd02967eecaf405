#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/DownloadTask/InfoHash.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Locale/Messages.h"
#include "Global.h"
#include "MyApp.h"
#include "ServiceDouble.h"
#include "TaskSamples.h"
#include "TestApp.h"
#include "WindowDriver.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"
#include "toolkit/Translation.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <functional>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

using WindowDriver::click;
using WindowDriver::find;

// The window for the keyboard alone, for a right-to-left language and at narrow and wide
// widths, driven by keys and the mouse.
namespace {
const QString hash = QStringLiteral("2222222222222222222222222222222222222222");

std::string json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::string results() {
    QJsonArray data;
    for (int i = 0; i < 8; ++i)
        data.append(QJsonObject{{"res", QJsonObject{{"id", i + 1},
                                                    {"detailid", i + 1},
                                                    {"filename", QStringLiteral("pack %1").arg(i)},
                                                    {"size", 2048},
                                                    {"ctime", "2024-01-02"}}}});
    return json({{"statusCode", 200}, {"msg", "ok"}, {"data", data}, {"pagesize", 100}});
}

std::string signedIn() {
    return json({{"statusCode", 200},
                 {"msg", 10000},
                 {"token", "token"},
                 {"username", "reader"},
                 {"userid", 42},
                 {"profile", QJsonObject{{"locale", "en_US"}, {"autoRecommend", true}}},
                 {"favorite_list", QJsonArray{}}});
}

std::string detail() {
    return json({{"statusCode", 200},
                 {"magnet", hash},
                 {"filename", "pack 0"},
                 {"total_size", 10},
                 {"average_rating", 4.0},
                 {"last_downloaded_at", "2024-01-02T00:00:00"},
                 {"download_count", 1},
                 {"num_ratings", 1},
                 {"my_rating", QJsonValue::Null},
                 {"favourited_count", QJsonValue::Null},
                 {"keywords", QJsonArray{}}});
}

std::string resolved() {
    QJsonArray files;
    for (const char* name : {"a.iso", "b.iso"})
        files.append(QJsonObject{{"path", ""}, {"name", name}, {"size", 5}});
    const QJsonObject res{
        {"name", "pack 0"}, {"size", 10}, {"range", false}, {"files", files}, {"hash", hash}};
    return json({{"code", 0}, {"msg", ""}, {"data", QJsonObject{{"id", "r1"}, {"res", res}}}});
}

QRectF sceneRect(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

bool isShown(QQuickItem* item) {
    for (QQuickItem* at = item; at; at = at->parentItem())
        if (!at->isVisible() || at->opacity() <= 0) return false;
    return true;
}
}  // namespace

class WindowAccessTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyboardAloneFromSignInToDownload();
    void rowMenuAndLinkByKeys();
    void rightToLeftMirrorsTheWindow();
    void chipsReadableAtNarrowWidth_data();
    void chipsReadableAtNarrowWidth();
    void menuOpensTheDrawerAtEveryWidth_data();
    void menuOpensTheDrawerAtEveryWidth();

private:
    QQuickItem* focused() const { return m_root.window->activeFocusItem(); }
    void press(Qt::Key key) { QTest::keyClick(m_root.window, key); }
    // Tabs until the focus is on an item that `wanted` accepts; the item, or nullptr.
    QQuickItem* tabTo(const std::function<bool(QQuickItem*)>& wanted, int most = 80);
    // The shown item that the focus frame rides on, or nullptr.
    QQuickItem* framed() const;
    QObject* open(const QString& route);

    std::optional<QTemporaryDir> m_dir;
    ServiceDouble m_service;
    ServiceDouble m_engine;
    TestApp::Root m_root;
};

void WindowAccessTest::initTestCase() {
    api::init(QStringLiteral("127.0.0.1:%1").arg(m_engine.port()), QStringLiteral("token"));
    Router::instance().setRoutes(MyApp::routes());
    Translation::instance().install();
    m_root = TestApp::loadRoot();
    QVERIFY(m_root.window);
    m_root.window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_root.window));
}

void WindowAccessTest::init() {
    TestApp::startClean(m_dir, QString::fromStdString(m_service.apiUrl()));
    Translation::instance().setLocale(QStringLiteral("en_US"));
    m_root.window->resize(480, 800);
    m_service.scriptFallback({200, results()});
    m_engine.scriptFallback({200, R"({"code":0,"msg":"","data":null})"});
    m_engine.script("GET", "/api/v1/tasks", {200, R"({"code":0,"msg":"","data":[]})"});
}

void WindowAccessTest::cleanup() {
    for (QObject* dialog : m_root.window->findChildren<QObject*>())
        if (dialog->inherits("QQuickDialog") && dialog->property("visible").toBool())
            QMetaObject::invokeMethod(dialog, "close");
    QTest::qWait(300);
    TestApp::endTaskWork();
    Router::instance().replaceAll(Router::notFoundRoute);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DownloadManager::instance().taskModel()->clear();
    m_service.clear();
    m_engine.clear();
}

QObject* WindowAccessTest::open(const QString& route) {
    Router::instance().replaceAll(route);
    QObject* page = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        page = TestApp::currentPage(m_root);
        auto* item = qobject_cast<QQuickItem*>(page);
        // At the window's width: a resize reaches the page on a later turn.
        return item && item->isVisible() && qFuzzyCompare(item->width(), m_root.window->width()) &&
               m_root.window->width() == m_root.window->contentItem()->width();
    });
    QTest::qWait(400);
    return shown ? page : nullptr;
}

QQuickItem* WindowAccessTest::tabTo(const std::function<bool(QQuickItem*)>& wanted, int most) {
    for (int i = 0; i < most; ++i) {
        press(Qt::Key_Tab);
        QTest::qWait(20);
        if (focused() && wanted(focused())) return focused();
    }
    return nullptr;
}

QQuickItem* WindowAccessTest::framed() const {
    QQuickItem* frame = m_root.window->contentItem()->findChild<QQuickItem*>(
        QStringLiteral("focusFrame"), Qt::FindChildrenRecursively);
    if (!frame) {
        for (QObject* any : m_root.window->findChildren<QObject*>(QStringLiteral("focusFrame")))
            if ((frame = qobject_cast<QQuickItem*>(any))) break;
    }
    if (!frame || !frame->parentItem() || !isShown(frame) || frame->width() < 4) return nullptr;
    return frame->parentItem();
}

// Sign in, search, open a result, start its download, open the row's file-choice dialog and
// confirm it: keys only, the mark on every control that the keys reach.
void WindowAccessTest::keyboardAloneFromSignInToDownload() {
    api::DownloaderConfig config = DownloadManager::instance().downloaderConfig();
    config.downloadDir = m_dir->path();
    DownloadManager::instance().setDownloaderConfig(config);
    m_service.script("POST", "/api/login/", {200, signedIn()});
    m_service.script("GET", "/api/detail/", {200, detail()});
    m_engine.script("POST", "/api/v1/resolve", {200, resolved()});
    m_engine.script("POST", "/api/v1/tasks", {200, R"({"code":0,"msg":"","data":"t1"})"});

    // The key field has the focus when the page opens; Enter in it signs in.
    QVERIFY(open(QStringLiteral("/signin")));
    QTRY_VERIFY(focused() && focused()->inherits("QQuickTextField"));
    WindowDriver::type(m_root.window, QStringLiteral("0123456789abcdef0123456789abcdef"));
    press(Qt::Key_Return);
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/search"));
    QCOMPARE(m_service.requests("POST", "/api/login/").size(), size_t(1));

    // The search field has the focus; Enter opens the search-input page, whose field takes
    // what is typed; the keypad's Enter searches.
    QTest::qWait(400);
    QTRY_COMPARE(focused() ? focused()->objectName() : QString(), QStringLiteral("searchField"));
    press(Qt::Key_Return);
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/searchTrends"));
    QTest::qWait(400);
    WindowDriver::type(m_root.window, QStringLiteral("pack"));
    QTest::keyClick(m_root.window, Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/search"));
    QTRY_VERIFY(find(m_root.window, QStringLiteral("pack 7")));

    // Tab reaches the cards, each marked, the list scrolled to it; Enter opens the last one.
    QQuickItem* list = find(m_root.window, QStringLiteral("resultList"));
    QVERIFY(list);
    QQuickItem* card = tabTo([](QQuickItem* item) {
        return WindowDriver::accessibleName(item) == QLatin1String("pack 7");
    });
    QVERIFY(card);
    QCOMPARE(framed(), card);
    const QRectF shown = sceneRect(list);
    QVERIFY2(shown.contains(sceneRect(card)), "the focused card lies outside its list");
    press(Qt::Key_Return);
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/detail"));
    QTest::qWait(400);

    // Esc goes back, as the back arrow does; Enter on the focused card comes again.
    press(Qt::Key_Escape);
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/search"));
    QTest::qWait(300);
    card = tabTo([](QQuickItem* item) {
        return WindowDriver::accessibleName(item) == QLatin1String("pack 0");
    });
    QVERIFY(card);
    press(Qt::Key_Return);
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/detail"));
    QTest::qWait(400);

    // The Download button: Enter starts the download, Enter again shows it on its page.
    QQuickItem* download = nullptr;
    QTRY_VERIFY((download = find(m_root.window, QStringLiteral("downloadButton"))) &&
                download->isEnabled());
    QVERIFY(tabTo([download](QQuickItem* item) { return item == download; }));
    QCOMPARE(framed(), download);
    press(Qt::Key_Return);
    QTRY_COMPARE(DownloadManager::instance().downloadTasks().size(), 1);
    DownloadTask* task = DownloadManager::instance().downloadTasks().constFirst();
    QTest::qWait(300);
    press(Qt::Key_Return);
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/download"));
    QTRY_COMPARE(task->status(), DownloadStatus::FetchMetadataSuccess);
    QTest::qWait(400);

    // Tab reaches the task's row; Enter opens its file-choice dialog, Esc cancels it.
    const auto onRow = [](QQuickItem* item) {
        return WindowDriver::accessibleName(item) == QLatin1String("pack 0");
    };
    QQuickItem* row = tabTo(onRow);
    QVERIFY(row);
    QCOMPARE(framed(), row);
    press(Qt::Key_Return);
    QTRY_VERIFY(find(m_root.window, QStringLiteral("fileTree")));
    QTest::qWait(400);
    press(Qt::Key_Escape);
    QTRY_VERIFY(!find(m_root.window, QStringLiteral("fileTree")));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/download"));
    QVERIFY(m_engine.requests("POST", "/api/v1/tasks").empty());

    // Again, and Enter takes the dialog's default action: the download with both files.
    QTRY_VERIFY(focused());
    if (!onRow(focused())) QVERIFY(tabTo(onRow));
    press(Qt::Key_Return);
    QTRY_VERIFY(find(m_root.window, QStringLiteral("fileTree")));
    QTest::qWait(400);
    press(Qt::Key_Return);
    QTRY_COMPARE(m_engine.requests("POST", "/api/v1/tasks").size(), size_t(1));
    QTRY_VERIFY(!find(m_root.window, QStringLiteral("fileTree")));
}

// The row's menu and its link to another tool, which a mouse reaches by a right-click and a
// tap, reached by keys: the menu key or Shift+F10 opens the menu, Tab reaches the link.
void WindowAccessTest::rowMenuAndLinkByKeys() {
    DownloadTask::Init init;
    init.name = QStringLiteral("kept");
    // Downloading and idle: the link shows once nothing came for a while.
    init.status = DownloadStatus::Downloading;
    init.magnet = InfoHash::magnetOf(hash);
    DownloadManager::instance().taskModel()->append(
        new DownloadTask(init, &DownloadManager::instance()));
    QVERIFY(open(QStringLiteral("/download")));
    const auto onRow = [](QQuickItem* item) {
        return WindowDriver::accessibleName(item) == QLatin1String("kept");
    };
    QVERIFY(tabTo(onRow));
    const QString copy = Messages::translate("复制磁链");

    press(Qt::Key_Menu);
    QTRY_VERIFY(find(m_root.window, copy));
    press(Qt::Key_Escape);
    QTRY_VERIFY(!find(m_root.window, copy));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/download"));

    // Shift+F10, then the arrows to "copy the link" and Enter.
    QGuiApplication::clipboard()->clear();
    QVERIFY(onRow(focused()));
    QTest::keyClick(m_root.window, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(find(m_root.window, copy));
    QTest::qWait(300);
    for (int i = 0; i < 3; ++i) press(Qt::Key_Down);
    press(Qt::Key_Return);
    QTRY_VERIFY(!find(m_root.window, copy));
    QCOMPARE(QGuiApplication::clipboard()->text(), init.magnet);

    // The link comes next in Tab's order, marked; Enter follows it. No tool is found on an
    // empty PATH, and the notice says so.
    QTRY_VERIFY_WITH_TIMEOUT(find(m_root.window, QStringLiteral("otherToolLink")), 20000);
    QVERIFY(onRow(focused()));
    QQuickItem* link = tabTo(
        [](QQuickItem* item) { return item->objectName() == QLatin1String("otherToolLink"); }, 3);
    QVERIFY(link);
    QCOMPARE(framed(), link);
    QTemporaryDir emptyBin;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyBin.path()));
    press(Qt::Key_Return);
    QTRY_VERIFY(find(m_root.window, Messages::translate("没有可以打开磁链的应用")));
    qputenv("PATH", path);
    Notifier::instance().dismiss();
}

void WindowAccessTest::rightToLeftMirrorsTheWindow() {
    const auto firstEntryAtRight = [this] {
        for (QQuickItem* entry : WindowDriver::findAll(m_root.window, Messages::translate("搜索")))
            if (entry->inherits("QQuickToolButton"))
                return sceneRect(entry).center().x() > m_root.window->width() / 2.0;
        return false;
    };
    QVERIFY(open(QStringLiteral("/search")));
    QVERIFY(!firstEntryAtRight());

    Translation::instance().setLocale(QStringLiteral("ar_EG"));
    QTRY_VERIFY(firstEntryAtRight());
    QQuickItem* menu = find(m_root.window, QStringLiteral("menuButton"));
    QVERIFY(menu);
    QVERIFY(sceneRect(menu).left() > m_root.window->width() / 2.0);
    click(m_root.window, menu);
    QObject* drawer =
        TestApp::currentPage(m_root)->findChild<QObject*>(QStringLiteral("searchDrawer"));
    QVERIFY(drawer);
    QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
    auto* content = drawer->property("contentItem").value<QQuickItem*>();
    QVERIFY(content);
    QTRY_COMPARE(qRound(sceneRect(content).right()), m_root.window->width());
    QMetaObject::invokeMethod(drawer, "close");
    QTRY_VERIFY(!drawer->property("visible").toBool());

    // The live switch back turns mirroring off.
    Translation::instance().setLocale(QStringLiteral("en_US"));
    QTRY_VERIFY(!firstEntryAtRight());
}

void WindowAccessTest::chipsReadableAtNarrowWidth_data() {
    QTest::addColumn<QString>("locale");
    for (const QString& locale : Messages::locales()) QTest::newRow(qPrintable(locale)) << locale;
}

// Every chip's label at its own size or shrunk by no more than a quarter, and its count whole
// within the chip, once the strip is scrolled to it.
void WindowAccessTest::chipsReadableAtNarrowWidth() {
    QFETCH(QString, locale);
    Translation::instance().setLocale(locale);
    for (int i = 0; i < 3; ++i) {
        DownloadTask::Init init;
        init.name = QStringLiteral("pack");
        init.status = DownloadStatus::Completed;
        init.magnet = QStringLiteral("magnet:?xt=urn:btih:") + TaskSamples::hashOf(i);
        DownloadManager::instance().taskModel()->append(
            new DownloadTask(init, &DownloadManager::instance()));
    }
    QObject* page = open(QStringLiteral("/download"));
    QVERIFY(page);
    // The page just opened: the one it replaced may still be on its way out, strip and all.
    auto* strip = page->findChild<QQuickItem*>(QStringLiteral("chipStrip"));
    QVERIFY(strip);
    const QStringList labels{Messages::translate("全部"), Messages::translate("下载中"),
                             Messages::translate("已完成"), Messages::translate("已删除")};
    for (const QString& label : labels) {
        QQuickItem* chip = nullptr;
        for (QQuickItem* candidate : WindowDriver::findAll(m_root.window, label))
            if (strip->isAncestorOf(candidate) &&
                WindowDriver::accessibleName(candidate).startsWith(label + u' '))
                chip = candidate;
        QVERIFY2(chip, qPrintable(label));
        // Scrolled as its arrows do, to the chip's start.
        const qreal at =
            chip->mapToItem(strip->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).x();
        const qreal most = strip->property("contentWidth").toReal() - strip->width();
        strip->setProperty("contentX", qBound<qreal>(0, at, qMax<qreal>(0, most)));
        QTest::qWait(50);
        const QRectF cell = sceneRect(chip).adjusted(-1, -1, 1, 1);
        QVERIFY2(sceneRect(strip).adjusted(-1, -1, 1, 1).contains(sceneRect(chip)),
                 qPrintable(label + " off the strip"));
        for (QQuickItem* text : WindowDriver::itemsOfClass(chip, "QQuickText")) {
            const QRectF drawn = sceneRect(text);
            QVERIFY2(cell.contains(drawn),
                     qPrintable(label + " cut: " + text->property("text").toString()));
            const qreal scale =
                drawn.width() / qMax<qreal>(1, text->property("contentWidth").toReal());
            QVERIFY2(scale > 0.75, qPrintable(label + " shrunk to " + QString::number(scale)));
        }
    }
}

void WindowAccessTest::menuOpensTheDrawerAtEveryWidth_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("480") << 480;
    QTest::newRow("1100") << 1100;
    QTest::newRow("1280") << 1280;
}

void WindowAccessTest::menuOpensTheDrawerAtEveryWidth() {
    QFETCH(int, width);
    m_root.window->resize(width, 800);
    QTRY_COMPARE(m_root.window->width(), width);
    QVERIFY(open(QStringLiteral("/search")));
    QObject* drawer =
        TestApp::currentPage(m_root)->findChild<QObject*>(QStringLiteral("searchDrawer"));
    QVERIFY(drawer);
    QVERIFY(click(m_root.window, QStringLiteral("menuButton")));
    QTRY_COMPARE(drawer->property("position").toReal(), 1.0);
    // Its entries answer there too.
    QVERIFY(click(m_root.window, Messages::translate("设置")));
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/profile"));
}

QTEST_MAIN(WindowAccessTest)
#include "tst_window_access.moc"
