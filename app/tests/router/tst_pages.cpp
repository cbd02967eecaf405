/*
 * Boots the application's real QML window once, with preferences in a temporary directory and the
 * app's own route table, then drives it through the Router, Notifier, UpdateManager and Dialogs
 * singletons. Every test acts on that one shared window. Route loading checks that each page gives
 * a sized item. The notifier and update tests check that markup in text from a local ServiceDouble
 * leads to no request back to it. The dialog tests await Dialogs::open in a coroutine and check
 * the value, or the empty result, it gives. initTestCase must run first, because every test reads
 * m_root and the routes it installs.
 */
#include "Core/Update/UpdateManager.h"
#include "Global.h"
#include "MyApp.h"
#include "ServiceDouble.h"
#include "TestApp.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

// Loads the real window and every page of the route table in it.
class PagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Any QML error (a missing type, a failed binding) names its qrc file. Set per test
    // function: the check ends with the function that set it.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/"))); }
    void everyRouteLoads();
    void notificationShowsAndQueues();
    void notificationShowsMarkupAsText();
    void updateCaptionShowsMarkupAsText();
    void dialogResultReachesItsCaller();
    void dialogThatFailsToLoadAnswersNoResult();

private:
    // Passed to TestApp::usePreferences. As a member it lives as long as the test object, so it
    // outlasts every test function.
    QTemporaryDir m_dir;
    // Filled once by initTestCase. Tests read its window, and TestApp::currentPage finds the shown
    // page through it.
    TestApp::Root m_root;
};

void PagesTest::initTestCase() {
    TestApp::usePreferences(m_dir);
    m_root = TestApp::loadRoot();
    QVERIFY(m_root.window);
    Router::instance().setRoutes(MyApp::routes());
}

void PagesTest::everyRouteLoads() {
    // replaceAll leaves the named route as the only page. currentRoute changes at once, but the
    // page item may appear later, hence the QTRY. A width above zero shows the item was laid out
    // in the window, not only created.
    for (const Route& route : MyApp::routes()) {
        Router::instance().replaceAll(route.name);
        QCOMPARE(Router::instance().currentRoute(), route.name);
        QTRY_VERIFY2(TestApp::currentPage(m_root), qPrintable(route.name));
        auto* item = qobject_cast<QQuickItem*>(TestApp::currentPage(m_root));
        QVERIFY2(item && item->width() > 0, qPrintable(route.name));
    }
}

void PagesTest::notificationShowsAndQueues() {
    auto& notifier = Notifier::instance();
    // Two shows in a row: the first is displayed and the second waits, so pending is 1. dismiss
    // brings the second forward, and the last one then hides by itself within displayMs, with one
    // second of slack.
    notifier.show(QStringLiteral("One"), QStringLiteral("first"));
    notifier.show(QStringLiteral("Two"), QStringLiteral("second"));
    QVERIFY(notifier.isVisible());
    QCOMPARE(notifier.title(), QStringLiteral("One"));
    QCOMPARE(notifier.pending(), 1);
    notifier.dismiss();
    QCOMPARE(notifier.title(), QStringLiteral("Two"));
    QTRY_VERIFY_WITH_TIMEOUT(!notifier.isVisible(), Notifier::displayMs + 1000);
}

void PagesTest::notificationShowsMarkupAsText() {
    // A service message is text: markup in it must not make the client fetch anything.
    ServiceDouble service;
    // The img source points at the double's own root, so any attempt to load the image would
    // appear among its recorded requests.
    const QString image =
        QStringLiteral(R"(<img src="%1/px.png">)").arg(QString::fromStdString(service.root()));
    auto& notifier = Notifier::instance();
    notifier.show(image, image);
    QVERIFY(notifier.isVisible());
    // The waits before and after the grab give rendering, and any fetch it would start, time to
    // reach the double before its requests are counted.
    QTest::qWait(500);
    QVERIFY(m_root.window->grabWindow().width() > 0);  // laid out and drawn once
    QTest::qWait(200);
    QCOMPARE(service.requests().size(), size_t(0));
    notifier.dismiss();
}

void PagesTest::updateCaptionShowsMarkupAsText() {
    // The newest version's text comes from the service: the side drawer shows it as text.
    ServiceDouble service;
    const QString image =
        QStringLiteral(R"(<img src="%1/px.png">)").arg(QString::fromStdString(service.root()));
    // Built in the shape of the service's update reply, statusCode plus data, with the markup
    // placed in latestVersion.
    const QJsonObject data{
        {"fileUrl", "https://example.invalid/s.exe"}, {"latestVersion", image}, {"sizeMB", "1"}};
    service.script(
        "POST", "/api/version/",
        {200,
         QJsonDocument(QJsonObject{{"statusCode", 200}, {"data", data}}).toJson().toStdString()});
    // Set before both awaited calls so that they reach the scripted reply. The latestVersion check
    // then proves the markup arrived unchanged before any page shows it.
    Global::releaseURL = QString::fromStdString(service.apiUrl());
    TestApp::await(UpdateManager::instance().init());
    TestApp::await(UpdateManager::instance().getUpdateInfo());
    QCOMPARE(UpdateManager::instance().latestVersion(), image);

    Router::instance().replaceAll(QStringLiteral("/search"));
    QTRY_VERIFY(TestApp::currentPage(m_root));
    QTest::qWait(500);
    QVERIFY(m_root.window->grabWindow().width() > 0);
    QTest::qWait(200);
    QVERIFY(service.requests("GET", "/px.png").empty());
}

void PagesTest::dialogResultReachesItsCaller() {
    QVariant result;
    bool done = false;
    // Named first (see toolkit/Async.h).
    const QString dialogPage = QStringLiteral("Toolkit/AppDialog.qml");
    const QVariantMap dialogProperties{{QStringLiteral("title"), QStringLiteral("Question")}};
    // The coroutine runs until open suspends it. result and done are set only after the dialog
    // finishes, which the QTRY below waits for, and task keeps the coroutine alive until then.
    auto ask = [&]() -> QCoro::Task<> {
        result = co_await Dialogs::instance().open(dialogPage, dialogProperties);
        done = true;
    };
    auto task = ask();
    // An open dialog is recognised by a positive dialogId property on any object under the window.
    // It may be created a little later, hence the QTRY before it is taken.
    const auto openDialog = [this]() -> QObject* {
        for (QObject* o : m_root.window->findChildren<QObject*>())
            if (o->property("dialogId").toInt() > 0) return o;
        return nullptr;
    };
    QTRY_VERIFY(openDialog());
    QObject* dialog = openDialog();
    // Calls the dialog's finish method as QML would, with 42 as the answer that must come back
    // through open.
    QMetaObject::invokeMethod(dialog, "finish", Q_ARG(QVariant, QVariant(42)));
    QTRY_VERIFY(done);
    QCOMPARE(result.toInt(), 42);
}

void PagesTest::dialogThatFailsToLoadAnswersNoResult() {
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("NoSuchDialog")));
    // Starts as 1, a valid value, so the final isValid check shows that open really gave back an
    // empty QVariant rather than leaving result untouched.
    QVariant result = 1;
    bool done = false;
    const QString dialogPage = QStringLiteral("Toolkit/NoSuchDialog.qml");
    auto ask = [&]() -> QCoro::Task<> {
        result = co_await Dialogs::instance().open(dialogPage);
        done = true;
    };
    auto task = ask();
    QTRY_VERIFY(done);
    QVERIFY(!result.isValid());
}

QTEST_MAIN(PagesTest)
#include "tst_pages.moc"
