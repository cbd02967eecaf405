/*
 * Declares the binding that supplies the QR scan page's controller.
 */
#pragma once

#include "pages/ScanQRCodeScreen/ScanQRCodeController.h"
#include "toolkit/Binding.h"

class ScanQRCodeBinding : public PageBinding<ScanQRCodeController> {
public:
    void dependencies(RouteScope& scope) override;
};
