#pragma once

#include "pages/SearchTrendsScreen/SearchTrendsController.h"
#include "toolkit/Binding.h"

// Entering "/searchTrends": a fresh controller each time, so every opening reads the history.
class SearchTrendsBinding : public PageBinding<SearchTrendsController> {
public:
    void dependencies(RouteScope& scope) override;
};
