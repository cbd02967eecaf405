/*
 * Keeps lists of subscribers keyed by event type. Firing snapshots the ids present at that moment
 * and delivers to them on a zero-delay timer; subscribing assigns a rising id and ties the
 * subscriber's life to its context object, and a Subscription keeps only that id.
 */
#include "common/Event/EventManager.h"

#include <QTimer>

EventManager& EventManager::instance() {
    static EventManager* manager = new EventManager;
    return *manager;
}

void EventManager::fireType(std::type_index type) {
    QList<quint64> targets;
    for (const auto& s : m_subscribers.value(type)) targets << s.id;
    if (targets.isEmpty()) return;
    // The timer is owned by this manager, so a pending delivery is dropped if the manager is ever
    // destroyed.
    QTimer::singleShot(0, this, [this, type, targets] {
        for (quint64 id : targets) {
            // Look the subscriber up again: an earlier handler may have cancelled it.
            const auto list = m_subscribers.value(type);
            for (const auto& s : list) {
                if (s.id != id) continue;
                // The context is gone but its destroyed slot has not removed the entry yet: the
                // entry is removed without calling its handler.
                if (s.hasContext && !s.context) {
                    remove(id);
                } else {
                    s.handler();
                }
                break;
            }
        }
    });
}

EventManager::Subscription EventManager::subscribe(std::type_index type, QObject* context,
                                                   Handler handler) {
    // Ids start at 1 because 0 marks an empty Subscription.
    const quint64 id = m_nextId++;
    m_subscribers[type].append({id, context, context != nullptr, std::move(handler)});
    if (context) connect(context, &QObject::destroyed, this, [this, id] { remove(id); });
    return Subscription(id);
}

void EventManager::remove(quint64 id) {
    for (auto& list : m_subscribers)
        list.removeIf([id](const Subscriber& s) { return s.id == id; });
}

bool EventManager::contains(quint64 id) const {
    for (const auto& list : m_subscribers)
        for (const auto& s : list)
            if (s.id == id) return true;
    return false;
}

void EventManager::Subscription::cancel() {
    // exchange zeroes the id first, so a second cancel does nothing.
    if (m_id) EventManager::instance().remove(std::exchange(m_id, 0));
}

bool EventManager::Subscription::isActive() const {
    return m_id && EventManager::instance().contains(m_id);
}
