#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <QCoro/QCoroTask>

class QJSEngine;
class QQmlEngine;

// The one way out of the application, for the tray's exit, the "Me" page's exit and a window
// close: downloads are wound down first (DownloadManager::shutdown), then the event loop ends.
class AppExit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static AppExit& instance();
    static AppExit* create(QQmlEngine*, QJSEngine*);

    // Starts the way out; a second call while it runs does nothing.
    Q_INVOKABLE void quit();
    QCoro::Task<> quitApp();

signals:
    void quitting();

private:
    AppExit() = default;
    bool m_quitting = false;
};
