// A resolved download: what a link points at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/Json.h"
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

// Wire form: "path", "name", "size", then "req" when present.
void to_json(Json& j, const FileInfo& f);
void from_json(const Json& j, FileInfo& f);
// Wire form: "name", "size", "range", "files", "hash".
void to_json(Json& j, const Resource& r);
void from_json(const Json& j, Resource& r);

}  // namespace dlengine::model
