#pragma once

#include <QList>
#include <QString>
#include <Qt>

class QQuickItem;
class QQuickWindow;

// Drives a QML window as a user does: finds what is on screen by objectName or accessible
// name, and sends mouse and key events to the window.
namespace WindowDriver {

// The item's accessible name, or an empty text.
QString accessibleName(QQuickItem* item);
// Every visible item in the window (popups and drawers included) whose objectName, text or
// accessible name is `name`, in tree order.
QList<QQuickItem*> findAll(QQuickWindow* window, const QString& name);
// The first of findAll(), or nullptr.
QQuickItem* find(QQuickWindow* window, const QString& name);
// Every visible item under `root` whose class is `className` (e.g. "QQuickText").
QList<QQuickItem*> itemsOfClass(QQuickItem* root, const char* className);

// A click at the item's centre.
void click(QQuickWindow* window, QQuickItem* item, Qt::MouseButton button = Qt::LeftButton);
// find(), then click(); false when nothing of that name is on screen.
bool click(QQuickWindow* window, const QString& name, Qt::MouseButton button = Qt::LeftButton);
// Key presses for each character of `text`, sent to the window's focus item.
void type(QQuickWindow* window, const QString& text);

}  // namespace WindowDriver
