#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

// The desktop's keys for the whole window, where no control took them: Enter (and the
// keypad's Enter) presses the focused button, or the default button of the open dialog (the
// last of its footer); Esc cancels the open dialog, or goes back from a pushed page.
class WindowKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
public:
    using QObject::QObject;

    QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);

    // The popup (drawer, menu, dialog) that holds `item`, or nullptr.
    static QObject* popupOf(QQuickItem* item);

signals:
    void windowChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The open modal popup on top of the others, or nullptr.
    QObject* topModalPopup() const;
    bool dialogEnter(QObject* dialog, QQuickItem* focus);
    bool pageEnter(QQuickItem* focus);
    bool pageEscape(QObject* popup);

    QPointer<QQuickWindow> m_window;
};
