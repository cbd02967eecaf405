#pragma once

#include "pages/FileBrowserScreen/FileBrowserController.h"
#include "toolkit/Binding.h"

class FileBrowserBinding : public PageBinding<FileBrowserController> {
public:
    void dependencies(RouteScope& scope) override;
};
