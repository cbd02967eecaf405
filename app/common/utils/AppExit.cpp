#include "common/utils/AppExit.h"

#include "Core/Download/DownloadManager.h"
#include "toolkit/Async.h"

#include <QCoreApplication>
#include <QQmlEngine>

AppExit& AppExit::instance() {
    static AppExit* exit = new AppExit;
    return *exit;
}

AppExit* AppExit::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void AppExit::quit() {
    Async::runDetached(quitApp());
}

QCoro::Task<> AppExit::quitApp() {
    if (m_quitting) co_return;
    m_quitting = true;
    emit quitting();
    co_await DownloadManager::instance().shutdown();
    QCoreApplication::quit();
}
