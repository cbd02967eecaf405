#include "TestApp.h"

#include "Global.h"
#include "MyApp.h"
#include "common/utils/storage.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"
#include "toolkit/Translation.h"

#include <QCoro/QCoroTask>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>

void TestApp::usePreferences(const QTemporaryDir& dir) {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    TestApp::await(StorageUtil::instance().init());
}

void TestApp::startClean(std::optional<QTemporaryDir>& dir, const QString& apiUrl) {
    usePreferences(dir.emplace());
    Global::profile = {};
    Global::releaseURL = apiUrl;
    Router::instance().replaceAll(Router::notFoundRoute);
    QCoreApplication::processEvents();
    QSignalSpy drop(&Notifier::instance(), &Notifier::shown);
    drainNotifications(drop);
}

QStringList TestApp::drainMessages(QSignalSpy& shown) {
    QStringList messages = drainNotifications(shown);
    for (QString& notice : messages) notice = notice.section(u'|', 1);
    return messages;
}

TestApp::Root TestApp::loadRoot() {
    MyApp::configureStyle();
    Root root;
    root.engine = std::make_unique<QQmlApplicationEngine>();
    root.engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    Translation::instance().registerEngine(root.engine.get());
    root.engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Tarvio/MyApp.qml")));
    if (root.engine->rootObjects().isEmpty()) return root;
    root.window = qobject_cast<QQuickWindow*>(root.engine->rootObjects().constFirst());
    root.window->show();
    return root;
}

QObject* TestApp::currentPage(const Root& root) {
    if (!root.window) return nullptr;
    auto* stack = root.window->findChild<QQuickItem*>(QStringLiteral("routerView"));
    return stack ? stack->property("currentItem").value<QObject*>() : nullptr;
}

QStringList TestApp::drainNotifications(QSignalSpy& shown) {
    while (Notifier::instance().isVisible()) Notifier::instance().dismiss();
    QStringList all;
    for (const auto& args : std::as_const(shown))
        all << args.at(0).toString() + u'|' + args.at(1).toString();
    shown.clear();
    return all;
}
