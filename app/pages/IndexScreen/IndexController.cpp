#include "pages/IndexScreen/IndexController.h"

#include "Core/Authentication/authentication.h"
#include "toolkit/Async.h"
#include "toolkit/Router.h"
#include "toolkit/StartRoute.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTimer>

void IndexController::startCountdown() {
    Async::runDetached(countdown());
}

QCoro::Task<> IndexController::countdown() {
    QPointer<IndexController> self(this);
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(countdownMs);
    co_await timer;
    // A page that was replaced meanwhile must not replace whatever is shown now.
    if (self && Router::instance().currentController() == self) self->onIndexScreenShowed();
}

void IndexController::onIndexScreenShowed() {
    if (authentication::IsAuthenticated()) {
        qDebug() << "已登录";
        Router::instance().replace(QStringLiteral("/search"));
    } else {
        qDebug() << "未登录";
        Router::instance().replace(QStringLiteral("/signin"));
    }
    StartRoute::pushOnce();
}

void IndexController::goHome() {
    Router::instance().replace(QStringLiteral("/search"));
}
