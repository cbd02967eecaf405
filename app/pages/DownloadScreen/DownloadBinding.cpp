/*
 * Registers the downloads page's provider and controller lazily in the route scope. The controller
 * gets the route arguments captured at registration.
 */
#include "pages/DownloadScreen/DownloadBinding.h"

#include "pages/DownloadScreen/DownloadProvider.h"

void DownloadBinding::dependencies(RouteScope& scope) {
    scope.lazyPut<DownloadProvider>([] { return std::make_unique<DownloadProvider>(); });
    scope.lazyPut<DownloadController>([arguments = scope.arguments()] {
        return std::make_unique<DownloadController>(arguments);
    });
}
