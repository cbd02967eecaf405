/*
 * Registers the forgot-password page's provider and controller as lazy factories; the controller's
 * factory looks the provider up through the locator.
 */
#include "pages/ForgetPasswordScreen/ForgotPasswordBinding.h"

#include "pages/ForgetPasswordScreen/ForgotPasswordProvider.h"

void ForgotPasswordBinding::dependencies(RouteScope& scope) {
    scope.lazyPut<ForgotPasswordProvider>(
        [] { return std::make_unique<ForgotPasswordProvider>(); });
    scope.lazyPut<ForgotPasswordController>([] {
        return std::make_unique<ForgotPasswordController>(
            Locator::instance().find<ForgotPasswordProvider>());
    });
}
