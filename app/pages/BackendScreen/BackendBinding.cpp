/*
 * Registers the administrator page's controller and provider lazily. The controller looks up its
 * provider only when it is first built.
 */
#include "pages/BackendScreen/BackendBinding.h"

#include "pages/BackendScreen/BackendProvider.h"

void BackendBinding::dependencies(RouteScope& scope) {
    scope.lazyPut<BackendController>([] {
        return std::make_unique<BackendController>(Locator::instance().find<BackendProvider>());
    });
    scope.lazyPut<BackendProvider>([] { return std::make_unique<BackendProvider>(); });
}
