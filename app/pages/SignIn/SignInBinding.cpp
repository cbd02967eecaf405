/*
 * Registers the sign-in page's provider and its controller lazily in the route scope; the
 * controller takes that provider from the locator and the route's arguments.
 */
#include "pages/SignIn/SignInBinding.h"

#include "pages/SignIn/SignInProvider.h"

void SignInBinding::dependencies(RouteScope& scope) {
    registerSignIn(scope);
}

void SignInBinding::registerSignIn(RouteScope& scope) {
    scope.lazyPut<SignInProvider>([] { return std::make_unique<SignInProvider>(); });
    scope.lazyPut<SignInController>([arguments = scope.arguments()] {
        return std::make_unique<SignInController>(Locator::instance().find<SignInProvider>(),
                                                  arguments);
    });
}
