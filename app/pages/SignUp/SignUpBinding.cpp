/*
 * Registers the sign-up page's provider and its controller lazily; the controller takes that
 * provider from the locator.
 */
#include "pages/SignUp/SignUpBinding.h"

#include "pages/SignUp/SignUpProvider.h"

void SignUpBinding::dependencies(RouteScope& scope) {
    scope.lazyPut<SignUpProvider>([] { return std::make_unique<SignUpProvider>(); });
    scope.lazyPut<SignUpController>([] {
        return std::make_unique<SignUpController>(Locator::instance().find<SignUpProvider>());
    });
}
