#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Pages that no control opens are reached from outside in test builds: TARVIO_START_ROUTE names
// the route and TARVIO_START_ARG its argument. Release builds compile the switch out.
class StartRoute {
public:
    struct Request {
        QString route;
        QVariant argument;  // invalid when TARVIO_START_ARG is unset
    };

    // The route the environment asks for; empty in release builds.
    static std::optional<Request> fromEnvironment();
    // Pushes that route once per process: a later return to the start page opens it no more.
    static void pushOnce();
};
