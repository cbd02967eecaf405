// One task of the registry with its live transfer.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Backend.h"
#include "model/Task.h"

namespace dlengine {

struct TaskEntry {
    std::string id;
    model::Meta meta;
    model::Status status = model::Status::ready;
    std::filesystem::path root;          // the folder of opts.path; nothing is written outside it
    std::filesystem::path target;        // root joined with the free name chosen at creation
    Backend* backend = nullptr;          // null when no protocol of this build handles the link
    std::unique_ptr<Transfer> transfer;  // opened at the first start
    // The stored resume state until the transfer is opened; from then on the transfer has it
    // (Transfer::state) and this is empty.
    std::string savedState;
    std::string error;
    int64_t downloaded = 0;
    int64_t speed = 0;
    int64_t usedMs = 0;
    std::optional<std::chrono::steady_clock::time_point> runningSince;
    int64_t createdAt = 0;
    int64_t updatedAt = 0;
    uint64_t seq = 0;        // its key in the registry: creation order
    uint64_t waitOrder = 0;  // first come, first started
    // The task's JSON text while it is not running; null: to be made. Shared with replies
    // that are still being sent.
    std::shared_ptr<const std::string> wire;
    bool unsaved = false;   // the store missed the last write of this task
    bool removing = false;  // its row is being deleted: no write may bring it back
};

}  // namespace dlengine
