/*
 * The page binding whose dependencies hook supplies the statistics controller to its route scope.
 */
#pragma once

#include "pages/ActiveStatisticsScreen/ActiveStatisticsController.h"
#include "toolkit/Binding.h"

class ActiveStatisticsBinding : public PageBinding<ActiveStatisticsController> {
public:
    void dependencies(RouteScope& scope) override;
};
