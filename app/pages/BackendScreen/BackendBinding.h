/*
 * Declares the binding behind the administrator page's controller.
 */
#pragma once

#include "pages/BackendScreen/BackendController.h"
#include "toolkit/Binding.h"

class BackendBinding : public PageBinding<BackendController> {
public:
    void dependencies(RouteScope& scope) override;
};
