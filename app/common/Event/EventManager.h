#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <typeindex>

// The application's event bus. An event is delivered on a later turn of the event loop,
// never inside the call that fires it, to the subscribers present when it was fired.
class EventManager : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    // Ends one subscription; cancelling twice is harmless.
    class Subscription {
    public:
        Subscription() = default;
        void cancel();
        bool isActive() const;

    private:
        friend class EventManager;
        explicit Subscription(quint64 id) : m_id(id) {}
        quint64 m_id = 0;
    };

    static EventManager& instance();

    template <class Event>
    void fire() {
        fireType(std::type_index(typeid(Event)));
    }

    // `context` bounds the subscription's life: it ends when the context is destroyed.
    template <class Event>
    Subscription on(QObject* context, Handler handler) {
        return subscribe(std::type_index(typeid(Event)), context, std::move(handler));
    }

private:
    EventManager() = default;
    void fireType(std::type_index type);
    Subscription subscribe(std::type_index type, QObject* context, Handler handler);
    void remove(quint64 id);
    bool contains(quint64 id) const;

    struct Subscriber {
        quint64 id;
        QPointer<QObject> context;
        bool hasContext;
        Handler handler;
    };
    QHash<std::type_index, QList<Subscriber>> m_subscribers;
    quint64 m_nextId = 1;
};
