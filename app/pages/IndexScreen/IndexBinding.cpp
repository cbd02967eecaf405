#include "pages/IndexScreen/IndexBinding.h"

#include "pages/IndexScreen/MainController.h"

void IndexBinding::dependencies(RouteScope& scope) {
    scope.lazyPut<IndexController>([] { return std::make_unique<IndexController>(); });
    scope.lazyPut<MainController>([] { return std::make_unique<MainController>(); });
}
