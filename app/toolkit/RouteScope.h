#pragma once

#include "toolkit/Locator.h"

#include <QList>
#include <QVariant>

// What one route instance registered in the locator; disposing the scope removes those
// registrations, except the permanent ones. It also carries the arguments the route was
// entered with, for the factories of its binding.
class RouteScope {
public:
    explicit RouteScope(QVariant arguments = {}) : m_arguments(std::move(arguments)) {}
    RouteScope(const RouteScope&) = delete;
    RouteScope& operator=(const RouteScope&) = delete;
    ~RouteScope();

    template <class T>
    void lazyPut(std::function<std::unique_ptr<T>()> factory, const QString& tag = {},
                 bool permanent = false) {
        record(Locator::instance().lazyPut<T>(std::move(factory), tag, permanent));
    }

    template <class T>
    T* put(std::unique_ptr<T> object, const QString& tag = {}, bool permanent = false) {
        record(Locator::instance().put<T>(std::move(object), tag, permanent));
        return find<T>(tag);
    }

    template <class T>
    T* find(const QString& tag = {}) const {
        return Locator::instance().find<T>(tag);
    }

    void dispose();
    qsizetype size() const { return m_handles.size(); }
    const QVariant& arguments() const { return m_arguments; }

private:
    void record(Locator::Handle handle);

    QList<Locator::Handle> m_handles;
    QVariant m_arguments;
};
