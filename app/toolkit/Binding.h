#pragma once

#include "toolkit/RouteScope.h"

class QObject;

// What entering a route registers; controller() names the object the page gets as its
// "controller" property.
class Binding {
public:
    virtual ~Binding() = default;
    virtual void dependencies(RouteScope& scope) = 0;
    virtual QObject* controller(RouteScope& scope) {
        Q_UNUSED(scope);
        return nullptr;
    }
};

// A binding whose page is driven by one controller of type C (under the binding's tag).
template <class C>
class PageBinding : public Binding {
public:
    explicit PageBinding(QString tag = {}) : m_tag(std::move(tag)) {}
    QObject* controller(RouteScope& scope) override { return scope.find<C>(m_tag); }

protected:
    const QString& tag() const { return m_tag; }

private:
    QString m_tag;
};
