// The JSON type of the wire: objects keep their keys in the order they were written.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace dlengine::model {

using Json = nlohmann::ordered_json;

// Compact text; bytes that are not UTF-8 (names from servers, torrents) become U+FFFD rather
// than failing the whole reply.
inline std::string dumpWire(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace dlengine::model
