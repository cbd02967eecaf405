/*
 * Finds items in a Qt Quick window by object name, text or accessible name, and drives them with
 * simulated clicks and key presses. Searches walk the item tree from the topmost ancestor of the
 * content item, which also reaches popups in the overlay, and skip invisible items along with
 * their descendants. Matches come in depth-first pre-order, so find() returns the first one in
 * that order.
 */
#include "WindowDriver.h"

#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

namespace {
// The window's root item: the content item and the overlay that holds popups and drawers.
QQuickItem* rootOf(QQuickWindow* window) {
    QQuickItem* item = window->contentItem();
    while (item && item->parentItem()) item = item->parentItem();
    return item;
}

void collect(QQuickItem* item, const std::function<bool(QQuickItem*)>& matches,
             QList<QQuickItem*>& found) {
    // An invisible item prunes its whole subtree, even children that are visible themselves.
    if (!item || !item->isVisible()) return;
    if (matches(item)) found << item;
    for (QQuickItem* child : item->childItems()) collect(child, matches, found);
}
}  // namespace

QString WindowDriver::accessibleName(QQuickItem* item) {
    QQmlContext* context = qmlContext(item);
    if (!context) return {};
    // Accessible.name is an attached property and can only be read through the item's QML context;
    // an item without a context yields an empty name.
    const QQmlProperty name(item, QStringLiteral("Accessible.name"), context);
    return name.isValid() ? name.read().toString() : QString();
}

QList<QQuickItem*> WindowDriver::findAll(QQuickWindow* window, const QString& name) {
    QList<QQuickItem*> found;
    collect(
        rootOf(window),
        [&name](QQuickItem* item) {
            return item->objectName() == name || item->property("text").toString() == name ||
                   accessibleName(item) == name;
        },
        found);
    return found;
}

QQuickItem* WindowDriver::find(QQuickWindow* window, const QString& name) {
    const auto found = findAll(window, name);
    return found.isEmpty() ? nullptr : found.constFirst();
}

QList<QQuickItem*> WindowDriver::itemsOfClass(QQuickItem* root, const char* className) {
    QList<QQuickItem*> found;
    collect(
        root, [className](QQuickItem* item) { return item->inherits(className); }, found);
    return found;
}

void WindowDriver::click(QQuickWindow* window, QQuickItem* item, Qt::MouseButton button) {
    const QPoint centre =
        item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(window, button, Qt::NoModifier, centre);
}

bool WindowDriver::click(QQuickWindow* window, const QString& name, Qt::MouseButton button) {
    QQuickItem* item = find(window, name);
    // Returns false without clicking when nothing matches.
    if (!item) return false;
    click(window, item, button);
    return true;
}

void WindowDriver::type(QQuickWindow* window, const QString& text) {
    // Each character is sent as one key click of its Latin-1 value.
    for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}
