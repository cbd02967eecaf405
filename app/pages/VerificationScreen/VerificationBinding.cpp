/*
 * Registers the verification page's providers and its controller in the route scope; the
 * controller takes the email from the route arguments and the two providers from the locator.
 */
#include "pages/VerificationScreen/VerificationBinding.h"

#include "pages/ForgetPasswordScreen/ForgotPasswordProvider.h"
#include "pages/VerificationScreen/VerificationProvider.h"

void VerificationBinding::dependencies(RouteScope& scope) {
    // The resend uses the forgot-password page's client; opened on its own, the page brings one.
    if (!Locator::instance().find<ForgotPasswordProvider>())
        scope.lazyPut<ForgotPasswordProvider>(
            [] { return std::make_unique<ForgotPasswordProvider>(); });
    scope.lazyPut<VerificationProvider>([] { return std::make_unique<VerificationProvider>(); });
    // Route arguments that are not a string give an empty email.
    scope.lazyPut<VerificationController>([email = scope.arguments().toString()] {
        auto& locator = Locator::instance();
        return std::make_unique<VerificationController>(
            locator.find<ForgotPasswordProvider>(), locator.find<VerificationProvider>(), email);
    });
}
