#include "pages/FileBrowserScreen/FileBrowserBinding.h"

#include "pages/FileBrowserScreen/FileBrowserProvider.h"

void FileBrowserBinding::dependencies(RouteScope& scope) {
    scope.lazyPut<FileBrowserProvider>([] { return std::make_unique<FileBrowserProvider>(); });
    scope.lazyPut<FileBrowserController>([arguments = scope.arguments()] {
        return std::make_unique<FileBrowserController>(arguments,
                                                       FileBrowserController::Downloads{});
    });
}
