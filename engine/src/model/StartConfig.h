// The JSON handed to Start.
#pragma once

#include <string>
#include <string_view>

namespace dlengine::model {

struct StartConfig {
    std::string network;  // "tcp"
    std::string host;     // loopback address to listen on
    int port = 0;         // 0: the system picks one
    std::string storage;
    std::string storageDir;
    std::string apiToken;
    bool btDiscovery = true;  // DHT, local discovery and port mapping for BitTorrent

    // Throws WireError when the text does not read or names no loopback address or no token.
    static StartConfig parse(std::string_view text);
};

}  // namespace dlengine::model
