/*
 * Declares the settings singleton exposed to QML. QML obtains it through create() and C++ through
 * instance(); both give the same object. pauseOnMobileNetwork is its one property, false at each
 * start, and a change notifies QML through pauseOnMobileNetworkChanged.
 */
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <QCoro/QCoroTask>

class QQmlEngine;
class QJSEngine;

// Run-time settings that are kept in memory only: every start begins with the defaults.
class SettingManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool pauseOnMobileNetwork READ pauseOnMobileNetwork WRITE setPauseOnMobileNetwork
                   NOTIFY pauseOnMobileNetworkChanged)
public:
    static SettingManager& instance();
    static SettingManager* create(QQmlEngine*, QJSEngine*);

    QCoro::Task<> init();

    bool pauseOnMobileNetwork() const { return m_pauseOnMobileNetwork; }
    void setPauseOnMobileNetwork(bool on);

signals:
    void pauseOnMobileNetworkChanged();

private:
    SettingManager() = default;
    bool m_pauseOnMobileNetwork = false;
};
