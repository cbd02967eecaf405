#include "toolkit/RouteScope.h"

RouteScope::~RouteScope() {
    dispose();
}

void RouteScope::record(Locator::Handle handle) {
    if (!Locator::instance().isPermanent(handle) && !m_handles.contains(handle))
        m_handles.append(handle);
}

void RouteScope::dispose() {
    // Newest first, so a controller goes before the client it may still use while closing.
    const auto handles = std::exchange(m_handles, {});
    for (auto it = handles.crbegin(); it != handles.crend(); ++it) Locator::instance().remove(*it);
}
