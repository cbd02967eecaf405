/*
 * A process-wide singleton collects asynchronous quit steps and runs them one after another when
 * quit() is called, then stops the Qt event loop. QML gets this same instance through create(),
 * and a flag makes any later quit call return at once.
 */
#include "common/utils/AppExit.h"

#include "Core/Log/LogManager.h"
#include "toolkit/Async.h"

#include <QCoreApplication>
#include <QQmlEngine>

AppExit& AppExit::instance() {
    // Allocated once and never deleted, so the object outlives every caller, QML included.
    static AppExit* exit = new AppExit;
    return *exit;
}

AppExit* AppExit::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void AppExit::addQuitStep(QuitStep step) {
    m_steps.push_back(std::move(step));
}

void AppExit::quit() {
    Async::runDetached(quitApp());
}

QCoro::Task<> AppExit::quitApp() {
    // The flag is never reset, so the steps run at most once per process.
    if (m_quitting) co_return;
    m_quitting = true;
    emit quitting();
    for (const QuitStep& step : m_steps) {
        try {
            co_await step();
        } catch (const std::exception& e) {
            // The way out never stops halfway.
            LogManager::logger().e(QStringLiteral("shutdown failed: ") +
                                   QString::fromUtf8(e.what()));
        }
    }
    // This runs after the last step, whether each step succeeded or threw.
    QCoreApplication::quit();
}
