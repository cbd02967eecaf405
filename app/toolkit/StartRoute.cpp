/*
 * Keeps the chosen source in a function-local static and asks it only when requested or pushOnce
 * runs. pushOnce is marked done only once a request arrives, so calls made while the source has
 * none keep trying.
 */
#include "toolkit/StartRoute.h"

#include "toolkit/Router.h"

namespace {
StartRoute::Source& source() {
    static StartRoute::Source chosen = nullptr;
    return chosen;
}
}  // namespace

void StartRoute::setSource(Source chosen) {
    source() = chosen;
}

std::optional<StartRoute::Request> StartRoute::requested() {
    return source() ? source()() : std::nullopt;
}

void StartRoute::pushOnce() {
    static bool done = false;
    if (done) return;
    const auto request = requested();
    if (!request) return;
    done = true;
    Router::instance().push(request->route, request->argument);
}
