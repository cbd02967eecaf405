/*
 * show queues a notice unless repeats finds it on screen, queued or recently expired. next moves
 * the head of the queue onto the screen and starts the one-shot timer. end runs when the timer
 * fires or on dismiss; it clears the screen and brings on the next notice. Only notices that run
 * out their time enter m_recent, each with a repeatMs deadline.
 */
#include "toolkit/Notifier.h"

#include <QQmlEngine>

#include <algorithm>

Notifier& Notifier::instance() {
    // The object is never deleted, and create gives it C++ ownership so the QML engine does not
    // free it.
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
    connect(&m_timer, &QTimer::timeout, this, &Notifier::expire);
}

void Notifier::show(const QString& title, const QString& message) {
    const Item item{title, message};
    if (repeats(item)) return;
    m_queue.enqueue(item);
    if (!m_visible) next();
}

bool Notifier::repeats(const Item& item) const {
    if (m_visible && m_current == item) return true;
    if (m_queue.contains(item)) return true;
    return std::any_of(m_recent.cbegin(), m_recent.cend(), [&item](const auto& recent) {
        return recent.first == item && !recent.second.hasExpired();
    });
}

void Notifier::dismiss() {
    end(true);
}

void Notifier::expire() {
    end(false);
}

// Expired entries are pruned, and the notice just shown is dropped from the list as well. A
// dismissed notice therefore leaves no trace, and an expired one gets a fresh deadline: one that
// leaves the screen at 3 s is refused until 8 s.
void Notifier::end(bool read) {
    m_timer.stop();
    const bool ending = m_visible;
    m_recent.removeIf([this, ending](const auto& recent) {
        return recent.second.hasExpired() || (ending && recent.first == m_current);
    });
    if (ending && !read) m_recent.append({m_current, QDeadlineTimer(repeatMs)});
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
