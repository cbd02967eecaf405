#pragma once

#include <QtQml/qqmlregistration.h>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QTimer>

#include <utility>

class QQmlEngine;
class QJSEngine;

// Transient notifications: one at a time at the top of the window for three seconds, the
// rest queued in order. A notice identical to one on screen, queued, or gone from the screen
// less than repeatMs ago is dropped: a burst of one failure tells the user once.
class Notifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool visible READ isVisible NOTIFY currentChanged)
    Q_PROPERTY(QString title READ title NOTIFY currentChanged)
    Q_PROPERTY(QString message READ message NOTIFY currentChanged)
public:
    static constexpr int displayMs = 3000;
    static constexpr int repeatMs = 5000;

    static Notifier& instance();
    static Notifier* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE void show(const QString& title, const QString& message);
    // Ends the current notification early (a tap on it). The user has read it: the next one
    // like it is news and shows again.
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
    void expire();
    void end(bool read);

    struct Item {
        QString title;
        QString message;
        bool operator==(const Item&) const = default;
    };
    bool repeats(const Item& item) const;

    QQueue<Item> m_queue;
    Item m_current;
    bool m_visible = false;
    QTimer m_timer;
    // Notices that left the screen by themselves, until repeatMs after that.
    QList<std::pair<Item, QDeadlineTimer>> m_recent;
};
