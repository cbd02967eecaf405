// An exclusive lock on a folder, held for the lifetime of the object: two engines on one
// storage folder would each write their own view of the tasks and the configuration.
#pragma once

#include <filesystem>

namespace dlengine {

class FolderLock {
public:
    // Throws EngineError when another process (or another lock of this one) holds the folder.
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace dlengine
