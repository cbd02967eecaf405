/*
 * Binds the verification page to its providers and its controller.
 */
#pragma once

#include "pages/VerificationScreen/VerificationController.h"
#include "toolkit/Binding.h"

class VerificationBinding : public PageBinding<VerificationController> {
public:
    void dependencies(RouteScope& scope) override;
};
