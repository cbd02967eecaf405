#include "Core/Download/DownloadAPIProvider.h"
#include "Core/Locale/Messages.h"
#include "Global.h"
#include "MyApp.h"
#include "ServiceDouble.h"
#include "TestApp.h"
#include "WindowDriver.h"
#include "pages/SearchScreen/SearchProvider.h"
#include "pages/SearchScreen/SearchScreenController.h"
#include "toolkit/Locator.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"
#include "toolkit/Translation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <chrono>
#include <optional>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

using WindowDriver::click;
using WindowDriver::find;

namespace {
const QString hash = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

QString unreachable() {
    return Messages::translate("无法连接到服务器,请检查您的网络设置或稍后再试");
}

std::string listReply(const QString& name) {
    const QJsonArray data{QJsonObject{{"res", QJsonObject{{"id", 1},
                                                          {"detailid", 10},
                                                          {"filename", name},
                                                          {"size", 2048},
                                                          {"ctime", "2024-01-02"}}}}};
    return QJsonDocument(
               QJsonObject{{"statusCode", 200}, {"msg", "ok"}, {"data", data}, {"pagesize", 1}})
        .toJson()
        .toStdString();
}

// The messages of the notices shown so far.
QStringList messages(const QSignalSpy& shown) {
    QStringList all;
    for (const auto& args : shown) all << args.at(1).toString();
    return all;
}
}  // namespace

// What the window says when the service does not answer, and that a burst of one failure is
// one notice. The tests run in order: the service stops in the second and stays stopped.
class NoticesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void twentyRefusedReportsShowOneNotice();
    void searchSaysWhenTheServiceDoesNotAnswer();
    void pagesThatLoadSaySoToo();

private:
    QObject* open(const QString& route);
    // Types `text` into the search-input page and goes back with it, as a user does.
    void searchFor(const QString& text);
    QString emptyText() const;
    // The notice on screen read (as a tap on it does), so that the next one like it is news.
    void dismissShown();
    // Clicks the back arrow of the page on top, once it has come in; false without one.
    bool clickBack();

    QTemporaryDir m_dir;
    std::optional<ServiceDouble> m_service;
    TestApp::Root m_root;
};

void NoticesTest::initTestCase() {
    TestApp::usePreferences(m_dir);
    Translation::instance().install();
    Translation::instance().setLocale(QStringLiteral("en_US"));
    m_service.emplace();
    Global::releaseURL = QString::fromStdString(m_service->apiUrl());
    m_root = TestApp::loadRoot();
    QVERIFY(m_root.window);
    m_root.window->resize(480, 800);
    Router::instance().setRoutes(MyApp::routes());
}

void NoticesTest::init() {
    QSignalSpy drop(&Notifier::instance(), &Notifier::shown);
    TestApp::drainNotifications(drop);
}

QObject* NoticesTest::open(const QString& route) {
    Router::instance().replaceAll(route);
    QObject* page = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        page = TestApp::currentPage(m_root);
        auto* item = qobject_cast<QQuickItem*>(page);
        return item && item->isVisible() && item->width() > 0;
    });
    QTest::qWait(400);  // the page's own transition
    return shown ? page : nullptr;
}

void NoticesTest::searchFor(const QString& text) {
    // The notice lies over the search field while it shows.
    QTRY_VERIFY(!find(m_root.window, QStringLiteral("notificationBar")));
    QVERIFY(click(m_root.window, QStringLiteral("searchField")));
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/searchTrends"));
    QQuickItem* field = nullptr;
    QTRY_VERIFY(field = find(m_root.window, QStringLiteral("queryField")));
    QTest::qWait(400);
    // The page starts with the current query.
    if (QQuickItem* clear = find(m_root.window, QStringLiteral("clearButton")))
        click(m_root.window, clear);
    click(m_root.window, field);
    WindowDriver::type(m_root.window, text);
    QTest::keyClick(m_root.window, Qt::Key_Return);
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/search"));
}

QString NoticesTest::emptyText() const {
    QQuickItem* label = find(m_root.window, QStringLiteral("emptyText"));
    return label ? label->property("text").toString() : QStringLiteral("(no empty state)");
}

void NoticesTest::dismissShown() {
    if (Notifier::instance().isVisible()) {
        Notifier::instance().dismiss();
        QTRY_VERIFY(!find(m_root.window, QStringLiteral("notificationBar")));
        return;
    }
    // Gone by itself: the same notice shows again once a few seconds have passed.
    QTest::qWait(Notifier::repeatMs);
}

bool NoticesTest::clickBack() {
    // While a page slides in, the page under it is still shown, back arrow and all.
    auto* page = qobject_cast<QQuickItem*>(TestApp::currentPage(m_root));
    auto* back = page ? page->findChild<QQuickItem*>(QStringLiteral("backButton")) : nullptr;
    if (!back) return false;
    QTest::qWait(400);
    if (!QTest::qWaitFor(
            [this] { return !find(m_root.window, QStringLiteral("notificationBar")); }))
        return false;
    click(m_root.window, back);
    return true;
}

void NoticesTest::twentyRefusedReportsShowOneNotice() {
    // The service refuses every report (a route that fails): each reply carries a refusal.
    m_service->scriptFallback({200, R"({"statusCode":400,"msg":"10069"})"});
    open(QStringLiteral("/notFound"));
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);
    DownloadAPIProvider provider;
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:") + hash;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("report failed")));
    for (int i = 0; i < 20; ++i) {
        if (i > 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("report failed")));
        TestApp::await(provider.reportStartOfTask(magnet, QStringLiteral("n"), 1));
        if (i == 0) QTRY_VERIFY(find(m_root.window, Messages::translate("10069")));
        // Spread over more than one notice's time on screen.
        QTest::qWait(200);
    }
    QCOMPARE(m_service->requests().size(), size_t(20));
    QCOMPARE(Notifier::instance().pending(), 0);
    // Nothing follows it once it has gone.
    QTRY_VERIFY_WITH_TIMEOUT(!Notifier::instance().isVisible(), Notifier::displayMs + 2000);
    QTest::qWait(500);
    QCOMPARE(messages(shown), QStringList{Messages::translate("10069")});
    m_service->clear();
}

void NoticesTest::searchSaysWhenTheServiceDoesNotAnswer() {
    m_service->script("GET", "/api/search", {200, listReply(QStringLiteral("first.mkv"))});
    // The second search hangs until the client gives up on it.
    m_service->script("GET", "/api/search", {200, listReply(QStringLiteral("late.mkv")), {}, true});
    m_service->script("GET", "/api/search", {200, listReply(QStringLiteral("again.mkv"))});
    open(QStringLiteral("/search"));
    auto* search = qobject_cast<SearchScreenController*>(Router::instance().currentController());
    QVERIFY(search);
    auto* provider = Locator::instance().find<SearchProvider>();
    QVERIFY(provider);
    provider->setTimeout(std::chrono::milliseconds(1500));
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);

    searchFor(QStringLiteral("first"));
    QTRY_VERIFY(find(m_root.window, QStringLiteral("first.mkv")));
    QVERIFY(shown.isEmpty());

    // No reply: one notice, and the empty list does not claim that nothing matched.
    searchFor(QStringLiteral("second"));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 10000);
    QCOMPARE(messages(shown), QStringList{unreachable()});
    QTRY_VERIFY(find(m_root.window, unreachable()));
    QTRY_COMPARE(emptyText(), Messages::translate("搜索失败,请稍后再试"));
    QVERIFY(!find(m_root.window, Messages::translate("没有找到相关文件")));
    m_service->release();

    // The next search asks again and shows what it finds.
    dismissShown();
    searchFor(QStringLiteral("third"));
    QTRY_VERIFY(find(m_root.window, QStringLiteral("again.mkv")));
    QCOMPARE(m_service->requests("GET", "/api/search").size(), size_t(3));
    QCOMPARE(shown.size(), 1);

    // The service stops. The detail page of a result says that it cannot load.
    m_service->stop();
    shown.clear();
    QVERIFY(click(m_root.window, QStringLiteral("again.mkv")));
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/detail"));
    QTRY_COMPARE(messages(shown), QStringList{unreachable()});
    dismissShown();
    shown.clear();
    QVERIFY(clickBack());
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/search"));
    QTest::qWait(500);  // the page's way back in

    // Between two searches: the refused connection says the same, once while it shows,
    // however often the user tries.
    searchFor(QStringLiteral("fourth"));
    QTRY_VERIFY(!shown.isEmpty());
    QTRY_COMPARE(emptyText(), Messages::translate("搜索失败,请稍后再试"));
    // Again while the notice shows (it covers the search field, so from the controller).
    QVERIFY(Notifier::instance().isVisible());
    TestApp::await(search->search(QStringLiteral("fifth")));
    QTest::qWait(300);
    QCOMPARE(messages(shown), QStringList{unreachable()});
    QCOMPARE(emptyText(), Messages::translate("搜索失败,请稍后再试"));
}

void NoticesTest::pagesThatLoadSaySoToo() {
    // The service has stopped. Each page that loads from it says so when it is asked.
    open(QStringLiteral("/notFound"));
    open(QStringLiteral("/search"));
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);

    // The hot list, from the drawer.
    QVERIFY(click(m_root.window, QStringLiteral("menuButton")));
    QQuickItem* hot = nullptr;
    QTRY_VERIFY(hot = find(m_root.window, Messages::translate("热门")));
    QTest::qWait(400);
    click(m_root.window, hot);
    QTRY_COMPARE(messages(shown), QStringList{unreachable()});
    QTRY_COMPARE(emptyText(), Messages::translate("加载失败,请稍后再试"));
    QTRY_VERIFY(!find(m_root.window, QStringLiteral("searchDrawer")));
    dismissShown();
    shown.clear();
    QVERIFY(clickBack());

    // The "Me" page: a changed setting goes to the service.
    Global::releaseURL = QStringLiteral("http://127.0.0.1:9/api");
    open(QStringLiteral("/profile"));
    QQuickItem* recommend = nullptr;
    QTRY_VERIFY(recommend = find(m_root.window, QStringLiteral("autoRecommendSwitch")));
    click(m_root.window, recommend);
    QTRY_COMPARE(messages(shown), QStringList{unreachable()});
}

QTEST_MAIN(NoticesTest)
#include "tst_notices.moc"
