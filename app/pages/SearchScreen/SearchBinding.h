#pragma once

#include "pages/SearchScreen/SearchScreenController.h"
#include "toolkit/Binding.h"

// Entering "/search": the search client and the page's controller, both kept for the whole
// run, so the results, query, paging and options survive leaving the page.
class SearchBinding : public PageBinding<SearchScreenController> {
public:
    void dependencies(RouteScope& scope) override;
};
