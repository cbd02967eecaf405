#include "pages/SearchTrendsScreen/SearchTrendsBinding.h"

#include "pages/SearchTrendsScreen/SearchTrendsProvider.h"

// Registers the trends client lazily and puts a new controller that holds this route's arguments
// as its first query.
void SearchTrendsBinding::dependencies(RouteScope& scope) {
    scope.lazyPut<SearchTrendsProvider>([] { return std::make_unique<SearchTrendsProvider>(); });
    scope.put(std::make_unique<SearchTrendsController>(scope.arguments()));
}
