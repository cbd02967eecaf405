// A task as the store keeps it between runs.
#pragma once

#include <cstdint>
#include <string>

namespace dlengine {

struct StoredTask {
    std::string id;
    std::string meta;    // the task's Meta as JSON text
    std::string status;  // wire name
    std::string target;  // content path chosen at creation
    std::string state;   // the transfer's resume state
    int64_t downloaded = 0;
    int64_t usedMs = 0;
    int64_t createdAt = 0;  // milliseconds since the epoch
    int64_t updatedAt = 0;
};

}  // namespace dlengine
