/*
 * Binds the sign-up page to its provider and controller.
 */
#pragma once

#include "pages/SignUp/SignUpController.h"
#include "toolkit/Binding.h"

class SignUpBinding : public PageBinding<SignUpController> {
public:
    void dependencies(RouteScope& scope) override;
};
