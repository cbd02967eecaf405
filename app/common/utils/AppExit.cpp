#include "common/utils/AppExit.h"

#include "Core/Download/DownloadManager.h"
#include "Core/Log/LogManager.h"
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
    try {
        co_await DownloadManager::instance().shutdown();
    } catch (const std::exception& e) {
        // The way out never stops halfway.
        LogManager::logger().e(QStringLiteral("shutdown failed: ") + QString::fromUtf8(e.what()));
    }
    QCoreApplication::quit();
}
