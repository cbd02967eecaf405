/*
 * Ties the downloads page to its DownloadController through the binding's dependencies.
 */
#pragma once

#include "pages/DownloadScreen/DownloadController.h"
#include "toolkit/Binding.h"

class DownloadBinding : public PageBinding<DownloadController> {
public:
    void dependencies(RouteScope& scope) override;
};
