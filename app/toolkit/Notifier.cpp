#include "toolkit/Notifier.h"

#include <QQmlEngine>

Notifier& Notifier::instance() {
    static Notifier* notifier = new Notifier;
    return *notifier;
}

Notifier* Notifier::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

Notifier::Notifier() {
    m_timer.setSingleShot(true);
    m_timer.setInterval(displayMs);
    connect(&m_timer, &QTimer::timeout, this, &Notifier::dismiss);
}

void Notifier::show(const QString& title, const QString& message) {
    m_queue.enqueue({title, message});
    if (!m_visible) next();
}

void Notifier::dismiss() {
    m_timer.stop();
    m_visible = false;
    emit currentChanged();
    if (!m_queue.isEmpty()) next();
}

void Notifier::next() {
    m_current = m_queue.dequeue();
    m_visible = true;
    m_timer.start();
    emit currentChanged();
    emit shown(m_current.title, m_current.message);
}
