#include "toolkit/StartRoute.h"

#include "toolkit/Router.h"

std::optional<StartRoute::Request> StartRoute::fromEnvironment() {
#ifdef TARVIO_START_ROUTE_SWITCH
    const QString route = qEnvironmentVariable("TARVIO_START_ROUTE");
    if (route.isEmpty()) return std::nullopt;
    Request request{route, {}};
    if (qEnvironmentVariableIsSet("TARVIO_START_ARG"))
        request.argument = qEnvironmentVariable("TARVIO_START_ARG");
    return request;
#else
    return std::nullopt;
#endif
}

void StartRoute::pushOnce() {
    static bool done = false;
    if (done) return;
    const auto request = fromEnvironment();
    if (!request) return;
    done = true;
    Router::instance().push(request->route, request->argument);
}
