#include "toolkit/WindowKeys.h"

#include "toolkit/Router.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {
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
    for (int i = footer->property("count").toInt() - 1; i >= 0; --i) {
        QQuickItem* button = nullptr;
        QMetaObject::invokeMethod(footer, "itemAt", Q_RETURN_ARG(QQuickItem*, button),
                                  Q_ARG(int, i));
        if (isButton(button) && button->isVisible() && button->isEnabled()) return button;
    }
    return nullptr;
}
}  // namespace

void WindowKeys::setWindow(QQuickWindow* window) {
    if (m_window == window) return;
    if (m_window) m_window->contentItem()->removeEventFilter(this);
    m_window = window;
    // On the root item, the filter sees only the keys that no item on the way took.
    if (m_window) m_window->contentItem()->installEventFilter(this);
    emit windowChanged();
}

QObject* WindowKeys::popupOf(QQuickItem* item) {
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
        for (auto it = popups.crbegin(); it != popups.crend(); ++it) {
            QObject* popup = popupOf(*it);
            if (popup && (*it)->isVisible() && popup->property("modal").toBool()) return popup;
        }
    }
    return nullptr;
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !m_window) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier) return false;
    bool taken = false;
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            taken = enter(m_window->activeFocusItem());
            break;
        case Qt::Key_Escape:
            taken = escape(m_window->activeFocusItem());
            break;
        default:
            break;
    }
    if (taken) key->accept();
    return taken;
}

bool WindowKeys::enter(QQuickItem* focus) {
    QObject* modal = topModalPopup();
    QObject* holder = popupOf(focus);
    // The focus stayed behind an open dialog: the dialog's own action, never the control
    // behind it.
    if (modal && holder != modal) holder = modal;
    else if (isButton(focus) && focus->isEnabled()) {
        press(focus);
        return true;
    } else if (isTextInput(focus)) {
        return false;  // the field's own accepted() is its form's action
    }
    if (!holder || !holder->inherits("QQuickDialog")) return false;
    if (QQuickItem* button = defaultButton(holder)) {
        press(button);
        return true;
    }
    return QMetaObject::invokeMethod(holder, "accept");
}

bool WindowKeys::escape(QQuickItem* focus) {
    QObject* popup = popupOf(focus);
    if (!popup) popup = topModalPopup();
    if (popup)
        return QMetaObject::invokeMethod(popup, popup->inherits("QQuickDialog") ? "reject" : "close");
    if (Router::instance().depth() < 2) return false;
    Router::instance().back();
    return true;
}
