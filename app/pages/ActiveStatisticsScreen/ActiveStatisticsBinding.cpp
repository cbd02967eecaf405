/*
 * Registers the statistics controller lazily in the route scope; it needs no dependencies.
 */
#include "pages/ActiveStatisticsScreen/ActiveStatisticsBinding.h"

void ActiveStatisticsBinding::dependencies(RouteScope& scope) {
    scope.lazyPut<ActiveStatisticsController>(
        [] { return std::make_unique<ActiveStatisticsController>(); });
}
