#include "pages/AboutScreen/AboutController.h"

#include "Core/Update/UpdateManager.h"
#include "toolkit/Async.h"

#include <QPointer>

void AboutController::onInit() {
    Async::runDetached(check());
}

QCoro::Task<> AboutController::check() {
    QPointer<AboutController> self(this);
    setChecking(true);
    try {
        co_await UpdateManager::instance().getUpdateInfo();
    } catch (...) {
        if (self) self->setChecking(false);
        throw;
    }
    // The page may have been left while the query ran; the query's answer still counts.
    if (self) self->setChecking(false);
}

void AboutController::setChecking(bool checking) {
    if (m_isChecking == checking) return;
    m_isChecking = checking;
    emit isCheckingChanged();
}
