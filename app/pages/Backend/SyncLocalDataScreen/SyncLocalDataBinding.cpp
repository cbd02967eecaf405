/*
 * Registers the sync page's controller and provider lazily. When the controller is first made, it
 * gets the SyncLocalDataProvider and BackendController that Locator finds at that moment.
 */
#include "pages/Backend/SyncLocalDataScreen/SyncLocalDataBinding.h"

#include "pages/Backend/SyncLocalDataScreen/SyncLocalDataProvider.h"
#include "pages/BackendScreen/BackendController.h"

void SyncLocalDataBinding::dependencies(RouteScope& scope) {
    scope.lazyPut<SyncLocalDataController>([] {
        return std::make_unique<SyncLocalDataController>(
            Locator::instance().find<SyncLocalDataProvider>(),
            Locator::instance().find<BackendController>());
    });
    scope.lazyPut<SyncLocalDataProvider>([] { return std::make_unique<SyncLocalDataProvider>(); });
}
