// A link to download or resolve, as the local API receives it.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace dlengine::model {

struct Request {
    std::string url;                      // kept exactly as the client sent it
    std::optional<nlohmann::json> extra;  // protocol options, e.g. {"trackers": [...]}
    std::optional<std::map<std::string, std::string>> labels;
};

}  // namespace dlengine::model
