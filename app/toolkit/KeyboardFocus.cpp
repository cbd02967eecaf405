#include "toolkit/KeyboardFocus.h"

#include <QQuickWindow>

namespace {
// Tab, Backtab and shortcuts move the focus by keys; a click or a page's own choice does not.
bool byKeyboard(const QQuickItem* item) {
    const QVariant reason = item->property("focusReason");
    if (!reason.isValid()) return false;
    const auto why = Qt::FocusReason(reason.toInt());
    return why == Qt::TabFocusReason || why == Qt::BacktabFocusReason ||
           why == Qt::ShortcutFocusReason;
}
}  // namespace

void KeyboardFocus::setWindow(QQuickWindow* window) {
    if (m_window == window) return;
    disconnect(m_windowFocus);
    m_window = window;
    if (m_window)
        m_windowFocus =
            connect(m_window, &QQuickWindow::activeFocusItemChanged, this, &KeyboardFocus::follow);
    follow();
    emit windowChanged();
}

void KeyboardFocus::follow() {
    disconnect(m_reason);
    m_focus = m_window ? m_window->activeFocusItem() : nullptr;
    // Controls and text fields say why they have the focus; a click on a focused control
    // changes the reason and takes the mark away.
    if (m_focus && m_focus->metaObject()->indexOfSignal("focusReasonChanged()") >= 0)
        m_reason = connect(m_focus, SIGNAL(focusReasonChanged()), this, SLOT(update()));
    update();
}

void KeyboardFocus::update() {
    QQuickItem* marked = m_focus && byKeyboard(m_focus) ? m_focus.data() : nullptr;
    if (marked) bringIntoView(marked);
    if (marked == m_marked) return;
    m_marked = marked;
    emit markedChanged();
}

void KeyboardFocus::bringIntoView(QQuickItem* item) {
    for (QQuickItem* view = item->parentItem(); view; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable")) continue;
        const QRectF shown = item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
        const bool vertical = view->property("contentHeight").toReal() > view->height();
        const char* axis = vertical ? "contentY" : "contentX";
        const qreal start = vertical ? shown.top() : shown.left();
        const qreal end = vertical ? shown.bottom() : shown.right();
        const qreal length = vertical ? view->height() : view->width();
        qreal by = 0;
        if (start < 0)
            by = start;
        else if (end > length)
            by = qMin(end - length, start);
        if (by != 0) view->setProperty(axis, view->property(axis).toReal() + by);
    }
}
