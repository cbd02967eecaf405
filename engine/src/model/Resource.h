// A resolved download: what a link points at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/Request.h"

namespace dlengine::model {

struct FileInfo {
    std::string path;  // folder inside the resource, empty for the top
    std::string name;
    int64_t size = 0;
    std::optional<Request> req;
};

struct Resource {
    std::string name;
    int64_t size = 0;
    bool range = false;           // the server accepts byte ranges
    std::vector<FileInfo> files;  // in the protocol's own order; an index is a stable file id
    std::string hash;             // hex info hash for torrents, empty otherwise
};

}  // namespace dlengine::model
