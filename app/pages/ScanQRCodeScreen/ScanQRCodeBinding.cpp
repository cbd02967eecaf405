/*
 * Builds the scan page's controller at once, told whether a camera exists.
 */
#include "pages/ScanQRCodeScreen/ScanQRCodeBinding.h"

void ScanQRCodeBinding::dependencies(RouteScope& scope) {
    scope.put(std::make_unique<ScanQRCodeController>(ScanQRCodeController::cameraAvailable()));
}
