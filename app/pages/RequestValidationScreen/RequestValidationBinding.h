/*
 * Declares the binding that fills the request-validation page's route scope.
 */
#pragma once

#include "pages/RequestValidationScreen/RequestValidationController.h"
#include "toolkit/Binding.h"

class RequestValidationBinding : public PageBinding<RequestValidationController> {
public:
    void dependencies(RouteScope& scope) override;
};
