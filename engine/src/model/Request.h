// A link to download or resolve, as the local API receives it.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "model/Json.h"

namespace dlengine::model {

struct Request {
    std::string url;            // kept exactly as the client sent it
    std::optional<Json> extra;  // protocol options, e.g. {"trackers": [...]}
    std::optional<std::map<std::string, std::string>> labels;
};

// Wire form: "url", then "extra" and "labels" when present.
void to_json(Json& j, const Request& r);
void from_json(const Json& j, Request& r);

}  // namespace dlengine::model
