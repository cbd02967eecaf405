/*
 * Maps a bottom-bar position to its route. On a tap, it replaces the router's page stack with that
 * route. create hands QML a new singleton object.
 */
#include "widgets/navigationBar/CommonNavigation.h"

#include "toolkit/Router.h"

#include <array>

CommonNavigation* CommonNavigation::create(QQmlEngine*, QJSEngine*) {
    return new CommonNavigation;
}

QString CommonNavigation::routeFor(int position) {
    static const std::array<QString, 4> routes{
        QStringLiteral("/search"), QStringLiteral("/download"), QStringLiteral("/profile"),
        QStringLiteral("/backend")};
    if (position < 0 || position >= static_cast<int>(routes.size())) return {};
    return routes[static_cast<size_t>(position)];
}

void CommonNavigation::select(int position) {
    const QString target = routeFor(position);
    // Comparing first leaves the stack alone when that page is already shown, for example a second
    // tap on position 0 while on "/search".
    if (Router::instance().currentRoute() != target) Router::instance().replaceAll(target);
}
