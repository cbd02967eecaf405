// Compiled into every test executable and into nothing else: TARVIO_START_ROUTE names a route
// to open after start-up, TARVIO_START_ARG its argument.
#include "toolkit/StartRoute.h"

#include <QCoreApplication>

namespace {
std::optional<StartRoute::Request> fromEnvironment() {
    const QString route = qEnvironmentVariable("TARVIO_START_ROUTE");
    if (route.isEmpty()) return std::nullopt;
    StartRoute::Request request{route, {}};
    if (qEnvironmentVariableIsSet("TARVIO_START_ARG"))
        request.argument = qEnvironmentVariable("TARVIO_START_ARG");
    return request;
}

void installSource() {
    StartRoute::setSource(&fromEnvironment);
}
}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installSource)
