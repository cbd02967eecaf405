#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

class QJSEngine;
class QQmlEngine;

// The one way out of the application, for the tray's exit, the "Me" page's exit and a window
// close: the steps the application registered run first, in order (downloads are wound down
// there), then the event loop ends.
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
    using QuitStep = std::function<QCoro::Task<>()>;
    // A step of the way out; a failing step is logged and the next one runs.
    void addQuitStep(QuitStep step);

signals:
    void quitting();

private:
    AppExit() = default;
    bool m_quitting = false;
    std::vector<QuitStep> m_steps;
};
