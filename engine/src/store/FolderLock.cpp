#include "store/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "EngineError.h"

namespace dlengine {

FolderLock::FolderLock(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "dlengine.lock";
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        throw EngineError("cannot open " + file.string() + ": " + std::strerror(errno));
    }
    // Also a lock file of an earlier engine that made it 0644; a failure here stops nothing.
    [[maybe_unused]] const int changed = ::fchmod(fd_, 0600);
    // flock belongs to this open file: a second lock fails even inside one process.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd_);
        throw EngineError(error == EWOULDBLOCK
                              ? "the storage folder " + folder.string() +
                                    " is in use by another engine"
                              : "cannot lock " + file.string() + ": " + std::strerror(error));
    }
}

FolderLock::~FolderLock() {
    ::close(fd_);  // releases the lock
}

}  // namespace dlengine
