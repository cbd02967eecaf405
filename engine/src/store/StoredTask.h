// A task as the store keeps it between runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dlengine {

struct StoredTask {
    std::string id;
    std::string meta;    // the task's Meta as JSON text
    std::string status;  // wire name
    std::string target;  // content path chosen at creation
    // The transfer's resume state; written as none, the row keeps the state it has (a new
    // row: empty). Always read.
    std::optional<std::string> state;
    int64_t downloaded = 0;
    int64_t usedMs = 0;
    int64_t createdAt = 0;  // milliseconds since the epoch
    int64_t updatedAt = 0;
};

}  // namespace dlengine
