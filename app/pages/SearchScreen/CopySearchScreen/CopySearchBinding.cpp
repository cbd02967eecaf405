/*
 * Fills a keyword page's route scope with a controller and a client registered under the keyword
 * as tag, so each open keyword page has its own pair, and pushes such pages.
 */
#include "pages/SearchScreen/CopySearchScreen/CopySearchBinding.h"

#include "pages/ProfileScreen/ProfileBinding.h"
#include "pages/SearchScreen/CopySearchScreen/CopySearchProvider.h"
#include "toolkit/Router.h"

void CopySearchBinding::dependencies(RouteScope& scope) {
    const QString keyword = tag();
    scope.lazyPut<CopySearchScreenController>(
        [keyword] {
            // The controller finds its client by the same keyword tag, which is why the lambda
            // captures the keyword by value.
            return std::make_unique<CopySearchScreenController>(
                Locator::instance().find<CopySearchProvider>(keyword), keyword);
        },
        keyword);
    // The profile bindings go into the same scope because ResultListController::onInit looks up
    // ProfileController.
    ProfileBinding().dependencies(scope);
    scope.lazyPut<CopySearchProvider>([] { return std::make_unique<CopySearchProvider>(); },
                                      keyword);
}

void CopySearchBinding::open(const QString& keyword) {
    Router::instance().pushPage(QStringLiteral("/copySearch"), page,
                                std::make_unique<CopySearchBinding>(keyword), {},
                                Transition::Default, keyword);
}
