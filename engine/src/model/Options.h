// How a task is to be downloaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/Json.h"

namespace dlengine::model {

struct Options {
    std::string name;                  // the task's name: file or folder under path
    std::string path;                  // folder to save into
    std::vector<int64_t> selectFiles;  // indexes into Resource::files; empty means all
    std::optional<Json> extra;

    // extra "reclaim": true: the task was brought back after the engine's store was lost, and
    // what is at path/name is its own from before.
    bool reclaims() const;
};

// Wire form: "name", "path", "selectFiles", then "extra" when present.
void to_json(Json& j, const Options& o);
void from_json(const Json& j, Options& o);

}  // namespace dlengine::model
