/*
 * Builds a detail page's dependency scope and pushes the page. The result's detail id, as text, is
 * the binding's tag, and the controller and provider are both registered under it. The FileModel
 * travels as the route argument and is read back from the scope.
 */
#include "pages/DetailScreen/DetailBinding.h"

#include "common/entity/FileModel.h"
#include "pages/DetailScreen/DetailProvider.h"
#include "pages/ProfileScreen/ProfileBinding.h"
#include "toolkit/Router.h"

void DetailBinding::dependencies(RouteScope& scope) {
    // The tag and file are captured by value, so the factory does not depend on the scope's later
    // state.
    const QString detailId = tag();
    const FileModel file = scope.arguments().value<FileModel>();
    scope.lazyPut<DetailController>(
        [detailId, file] {
            return std::make_unique<DetailController>(
                Locator::instance().find<DetailProvider>(detailId), file);
        },
        detailId);
    scope.lazyPut<DetailProvider>([] { return std::make_unique<DetailProvider>(); }, detailId);
    // The profile page's dependencies are added to the same scope, so the detail controller can
    // find ProfileController in onInit.
    ProfileBinding().dependencies(scope);
}

void DetailBinding::open(const FileModel& file) {
    // The file goes along as a QVariant and is read back in dependencies().
    Router::instance().pushPage(QStringLiteral("/detail"), page,
                                std::make_unique<DetailBinding>(QString::number(file.detailid)), {},
                                Transition::Default, QVariant::fromValue(file));
}
