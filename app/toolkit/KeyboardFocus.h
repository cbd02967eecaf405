#pragma once

#include <QtQml/qqmlregistration.h>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

// Follows the window's focus: the item that the keyboard brought the focus to is `marked`
// (for the focus frame), and the scrolling views around it bring it into view.
class KeyboardFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(QQuickItem* marked READ marked NOTIFY markedChanged)
public:
    using QObject::QObject;

    QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);
    QQuickItem* marked() const { return m_marked; }

    // Scrolls every view around `item` by the least that shows the item whole.
    static void bringIntoView(QQuickItem* item);

signals:
    void windowChanged();
    void markedChanged();

private:
    void follow();
    Q_SLOT void update();

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_focus;
    QPointer<QQuickItem> m_marked;
    QMetaObject::Connection m_windowFocus;
    QMetaObject::Connection m_reason;
};
