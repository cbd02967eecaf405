/*
 * Registers factories for the request-validation page's client and controller in the page's route
 * scope.
 */
#include "pages/RequestValidationScreen/RequestValidationBinding.h"

#include "pages/RequestValidationScreen/RequestValidationProvider.h"

void RequestValidationBinding::dependencies(RouteScope& scope) {
    scope.lazyPut<RequestValidationProvider>(
        [] { return std::make_unique<RequestValidationProvider>(); });
    // The controller is built without the client; nothing here hands it over.
    scope.lazyPut<RequestValidationController>(
        [] { return std::make_unique<RequestValidationController>(); });
}
