/*
 * Implements the shared test set-up: preferences redirected into a temporary directory, a clean
 * start state, the real QML root window, and draining of notifications and task work so that tests
 * end with nothing pending.
 */
#include "TestApp.h"

#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/LibDlengine/api/api.h"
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

#include <algorithm>

void TestApp::usePreferences(const QTemporaryDir& dir) {
    // The path is set before StorageUtil is initialised, so the storage it opens lives under dir.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    TestApp::await(StorageUtil::instance().init());
}

void TestApp::startClean(std::optional<QTemporaryDir>& dir, const QString& apiUrl) {
    // emplace() destroys any earlier temporary directory and creates a fresh one.
    usePreferences(dir.emplace());
    Global::profile = {};
    Global::releaseURL = apiUrl;
    Router::instance().replaceAll(Router::notFoundRoute);
    // Lets the route replacement settle before the queue is drained; the spy is discarded, since
    // only emptying the queue matters here.
    QCoreApplication::processEvents();
    QSignalSpy drop(&Notifier::instance(), &Notifier::shown);
    drainNotifications(drop);
}

void TestApp::endTaskWork(int timeoutMs) {
    const QList<DownloadTask*> tasks = DownloadManager::instance().downloadTasks();
    // Retires every task first, then waits for metadata fetches to end and for the engine API to
    // go idle.
    for (DownloadTask* task : tasks) task->retire();
    QTRY_VERIFY_WITH_TIMEOUT(
        std::none_of(tasks.begin(), tasks.end(),
                     [](DownloadTask* task) { return task->fetchingMetadata(); }),
        timeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(api::engineApiIdle(), timeoutMs);
    // Tasks that left the list meanwhile (a reload) wake from their pause and end at once.
    QTest::qWait(1100);
    QTRY_VERIFY_WITH_TIMEOUT(api::engineApiIdle(), timeoutMs);
}

QList<api::Task> TestApp::engineTasks() {
    return api::readTaskList(await(api::getTasksReply()));
}

QStringList TestApp::drainMessages(QSignalSpy& shown) {
    QStringList messages = drainNotifications(shown);
    // Keeps the field after the first '|': "Saved|Done" gives "Done".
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
    // If the QML failed to load, the root comes back with a null window, which callers check.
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
