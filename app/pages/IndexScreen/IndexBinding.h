/*
 * Binds the start page's controller to its route and dependencies.
 */
#pragma once

#include "pages/IndexScreen/IndexController.h"
#include "toolkit/Binding.h"

class IndexBinding : public PageBinding<IndexController> {
public:
    void dependencies(RouteScope& scope) override;
};
