/*
 * Binds the forgot-password page's controller to its route and dependencies.
 */
#pragma once

#include "pages/ForgetPasswordScreen/ForgotPasswordController.h"
#include "toolkit/Binding.h"

class ForgotPasswordBinding : public PageBinding<ForgotPasswordController> {
public:
    void dependencies(RouteScope& scope) override;
};
