/*
 * Turns Enter and Esc presses that no control handled into button presses, dialog accept or
 * reject, popup closing and going back a page. setWindow installs one filter on the window and one
 * on its root content item. eventFilter finds the popup that holds the focus item, or else the
 * topmost visible modal popup, and acts according to which of the two objects the event reached.
 * Buttons are pressed with a synthetic Space press and release, so their own pressed, released and
 * clicked handling runs.
 */
#include "toolkit/WindowKeys.h"

#include "toolkit/Router.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {
// Checked by class name through the meta-object, so any Qt Quick Controls button type counts; a
// null item is never a button.
bool isButton(const QQuickItem* item) {
    return item && item->inherits("QQuickAbstractButton");
}

bool isTextInput(const QQuickItem* item) {
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

// As a Space press and release would: pressed, released and clicked (or toggled) run.
void press(QQuickItem* button) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(button, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(button, &up);
}

// The last shown, enabled button of the dialog's footer: its accepting button.
QQuickItem* defaultButton(QObject* dialog) {
    auto* footer = dialog->property("footer").value<QQuickItem*>();
    if (!footer || !footer->inherits("QQuickDialogButtonBox")) return nullptr;
    // Walks from the last index down: with Cancel at 0 and OK at 1, OK is returned, and a hidden
    // or disabled last button falls through to the one before it.
    for (int i = footer->property("count").toInt() - 1; i >= 0; --i) {
        QQuickItem* button = nullptr;
        // itemAt is called through the meta-object because the footer is only known here as a
        // QQuickItem; if the call fails, button stays null and that index is skipped.
        QMetaObject::invokeMethod(footer, "itemAt", Q_RETURN_ARG(QQuickItem*, button),
                                  Q_ARG(int, i));
        if (isButton(button) && button->isVisible() && button->isEnabled()) return button;
    }
    return nullptr;
}
}  // namespace

void WindowKeys::setWindow(QQuickWindow* window) {
    // Setting the same window again changes nothing and emits nothing.
    if (m_window == window) return;
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->contentItem()->removeEventFilter(this);
    }
    m_window = window;
    if (m_window) {
        // A modal dialog keeps its keys from the page behind, so its keys are taken before
        // delivery; on the root item, the filter sees the page's keys that no item took.
        m_window->installEventFilter(this);
        m_window->contentItem()->installEventFilter(this);
    }
    emit windowChanged();
}

QObject* WindowKeys::popupOf(QQuickItem* item) {
    // Climbs parent items from the given item; the first ancestor of class QQuickPopupItem whose
    // QObject parent is a QQuickPopup yields that parent. A null item gives nullptr.
    for (; item; item = item->parentItem())
        if (item->inherits("QQuickPopupItem") && item->parent() &&
            item->parent()->inherits("QQuickPopup"))
            return item->parent();
    return nullptr;
}

QObject* WindowKeys::topModalPopup() const {
    if (!m_window) return nullptr;
    const auto layers = m_window->contentItem()->childItems();
    for (QQuickItem* overlay : layers) {
        if (!overlay->inherits("QQuickOverlay")) continue;
        const auto popups = overlay->childItems();
        // Overlay children are walked from last to first, so the last-stacked visible modal popup
        // wins; non-modal popups are passed over.
        for (auto it = popups.crbegin(); it != popups.crend(); ++it) {
            QObject* popup = popupOf(*it);
            if (popup && (*it)->isVisible() && popup->property("modal").toBool()) return popup;
        }
    }
    return nullptr;
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses are handled here; releases and other events go to the base filter, as does
    // everything while no window is set.
    if (event->type() != QEvent::KeyPress || !m_window) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Any modifier other than the keypad flag leaves the key alone, so Shift+Enter or Ctrl+Esc
    // reach the controls untouched while the keypad's Enter still counts.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter && key->key() != Qt::Key_Escape) return false;
    QQuickItem* focus = m_window->activeFocusItem();
    QObject* popup = popupOf(focus);
    // With no focused popup, the topmost modal popup still claims the keys, as when focus stayed
    // on the page behind an opened dialog.
    if (!popup) popup = topModalPopup();
    const bool dialog = popup && popup->inherits("QQuickDialog");
    bool taken = false;
    // Each key is handled at most once: dialog keys only in the window's filter, which runs before
    // any item sees them, and other keys only in the root item's filter, which gets them once no
    // control accepted them. A popup that is not a dialog, such as a drawer, takes the page path.
    if (watched == m_window && dialog)
        taken = enter ? dialogEnter(popup, focus) : QMetaObject::invokeMethod(popup, "reject");
    else if (watched != m_window && !dialog)
        taken = enter ? pageEnter(focus) : pageEscape(popup);
    if (taken) key->accept();
    return taken;
}

bool WindowKeys::dialogEnter(QObject* dialog, QQuickItem* focus) {
    // Focus inside this dialog takes precedence over the default button; focus elsewhere, such as
    // on the page behind, goes straight to the default button.
    if (popupOf(focus) == dialog) {
        if (isTextInput(focus)) return false;  // the field's own accepted() is the form's action
        if (isButton(focus) && focus->isEnabled()) {
            press(focus);
            return true;
        }
    }
    if (QQuickItem* button = defaultButton(dialog)) {
        press(button);
        return true;
    }
    // A dialog whose footer is not a button box, or holds no usable button, is accepted directly;
    // whether invokeMethod succeeded decides if the key counts as taken.
    return QMetaObject::invokeMethod(dialog, "accept");
}

bool WindowKeys::pageEnter(QQuickItem* focus) {
    if (!isButton(focus) || !focus->isEnabled()) return false;
    press(focus);
    return true;
}

bool WindowKeys::pageEscape(QObject* popup) {
    // A drawer or menu that does not close on Esc by itself.
    if (popup) return QMetaObject::invokeMethod(popup, "close");
    // With only the root page on the router stack there is nowhere to go back to, so Esc stays
    // unhandled.
    if (Router::instance().depth() < 2) return false;
    Router::instance().back();
    return true;
}
