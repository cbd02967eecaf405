/*
 * Provides the single in-memory settings object to C++ and QML. The setter only stores and signals
 * on a real change, and init() has nothing to load.
 */
#include "Core/Setting/SettingManager.h"

#include <QQmlEngine>

SettingManager& SettingManager::instance() {
    static SettingManager* manager = new SettingManager;
    return *manager;
}

SettingManager* SettingManager::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

QCoro::Task<> SettingManager::init() {
    co_return;
}

void SettingManager::setPauseOnMobileNetwork(bool on) {
    if (on == m_pauseOnMobileNetwork) return;
    m_pauseOnMobileNetwork = on;
    emit pauseOnMobileNetworkChanged();
}
