#include "pages/IndexScreen/IndexController.h"

#include "Core/Authentication/authentication.h"
#include "Core/Log/LogAreas.h"
#include "toolkit/Router.h"
#include "toolkit/StartRoute.h"

#include <QDebug>
#include <QTimer>

void IndexController::startCountdown() {
    // The wait goes with the page (no suspended frame outlives it or the process), and a page
    // that was covered meanwhile must not replace whatever is shown now.
    QTimer::singleShot(countdownMs, this, [this] {
        if (Router::instance().currentController() == this) onIndexScreenShowed();
    });
}

void IndexController::onIndexScreenShowed() {
    if (authentication::IsAuthenticated()) {
        qCDebug(lcAccounts) << "已登录";
        Router::instance().replace(QStringLiteral("/search"));
    } else {
        qCDebug(lcAccounts) << "未登录";
        Router::instance().replace(QStringLiteral("/signin"));
    }
    StartRoute::pushOnce();
}

void IndexController::goHome() {
    Router::instance().replace(QStringLiteral("/search"));
}
