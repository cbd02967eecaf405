#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQueue>
#include <QTimer>

class QQmlEngine;
class QJSEngine;

// Transient notifications: one at a time at the top of the window for three seconds, the
// rest queued in order.
class Notifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool visible READ isVisible NOTIFY currentChanged)
    Q_PROPERTY(QString title READ title NOTIFY currentChanged)
    Q_PROPERTY(QString message READ message NOTIFY currentChanged)
public:
    static constexpr int displayMs = 3000;

    static Notifier& instance();
    static Notifier* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE void show(const QString& title, const QString& message);
    // Ends the current notification early (a tap on it).
    Q_INVOKABLE void dismiss();

    bool isVisible() const { return m_visible; }
    QString title() const { return m_current.title; }
    QString message() const { return m_current.message; }
    qsizetype pending() const { return m_queue.size(); }

signals:
    void currentChanged();
    // Emitted when a notification reaches the screen.
    void shown(const QString& title, const QString& message);

private:
    Notifier();
    void next();

    struct Item {
        QString title;
        QString message;
    };
    QQueue<Item> m_queue;
    Item m_current;
    bool m_visible = false;
    QTimer m_timer;
};
