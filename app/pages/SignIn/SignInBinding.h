#pragma once

#include "pages/SignIn/SignInController.h"
#include "toolkit/Binding.h"

class SignInBinding : public PageBinding<SignInController> {
public:
    void dependencies(RouteScope& scope) override;
    // The same registrations for any route that brings the sign-in page's pair along.
    static void registerSignIn(RouteScope& scope);
};
