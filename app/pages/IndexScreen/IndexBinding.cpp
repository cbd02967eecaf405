/*
 * Registers the start page's controller and the main provider and controller as lazy factories,
 * then adds the sign-in page's registrations to the same scope.
 */
#include "pages/IndexScreen/IndexBinding.h"

#include "pages/IndexScreen/MainController.h"
#include "pages/IndexScreen/MainProvider.h"
#include "pages/SignIn/SignInBinding.h"

void IndexBinding::dependencies(RouteScope& scope) {
    scope.lazyPut<IndexController>([] { return std::make_unique<IndexController>(); });
    scope.lazyPut<MainProvider>([] { return std::make_unique<MainProvider>(); });
    scope.lazyPut<MainController>([] { return std::make_unique<MainController>(); });
    SignInBinding::registerSignIn(scope);
}
