#include "pages/SearchScreen/SearchBinding.h"

#include "pages/ProfileScreen/ProfileBinding.h"
#include "pages/SearchScreen/SearchProvider.h"

void SearchBinding::dependencies(RouteScope& scope) {
    ProfileBinding().dependencies(scope);
    // The permanent controller keeps its client, so the client is kept as well.
    scope.lazyPut<SearchProvider>([] { return std::make_unique<SearchProvider>(); }, {}, true);
    scope.lazyPut<SearchScreenController>(
        [] {
            return std::make_unique<SearchScreenController>(
                Locator::instance().find<SearchProvider>());
        },
        {}, true);
}
