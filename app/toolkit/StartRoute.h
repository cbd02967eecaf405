#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Pages that no control opens are reached from outside by the test executables only: they
// install a source that reads the route from their environment; the client has none.
class StartRoute {
public:
    struct Request {
        QString route;
        QVariant argument;  // invalid when no argument is given
    };
    using Source = std::optional<Request> (*)();

    static void setSource(Source source);
    // The route the source asks for; none without a source.
    static std::optional<Request> requested();
    // Pushes that route once per process: a later return to the start page opens it no more.
    static void pushOnce();
};
