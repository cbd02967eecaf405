// How a task is to be downloaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace dlengine::model {

struct Options {
    std::string name;                  // the task's name: file or folder under path
    std::string path;                  // folder to save into
    std::vector<int64_t> selectFiles;  // indexes into Resource::files; empty means all
    std::optional<nlohmann::json> extra;
};

}  // namespace dlengine::model
