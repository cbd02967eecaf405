#pragma once

#include <QString>

namespace api {

// What the engine's proxy fetched, unchanged.
struct ProxyReply {
    int status = 0;
    QString body;
};

}  // namespace api
