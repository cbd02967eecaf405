#pragma once

#include "toolkit/RouteScope.h"

#include <memory>
#include <type_traits>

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

// The binding of a page that registers its service client P and its controller C, each
// created at first use; C is given the client when it takes one.
template <class C, class P>
class ScreenBinding : public PageBinding<C> {
public:
    void dependencies(RouteScope& scope) override {
        scope.lazyPut<P>([] { return std::make_unique<P>(); });
        scope.lazyPut<C>([] {
            if constexpr (std::is_constructible_v<C, P*>)
                return std::make_unique<C>(Locator::instance().find<P>());
            else
                return std::make_unique<C>();
        });
    }
};
