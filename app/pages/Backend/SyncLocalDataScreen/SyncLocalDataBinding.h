/*
 * Declares the binding that gives the server data-time page's controller its dependencies.
 */
#pragma once

#include "pages/Backend/SyncLocalDataScreen/SyncLocalDataController.h"
#include "toolkit/Binding.h"

class SyncLocalDataBinding : public PageBinding<SyncLocalDataController> {
public:
    void dependencies(RouteScope& scope) override;
};
