// A failure the local API reports to its caller as a non-zero "code" with this message.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace dlengine {

// The codes a client can act on; every other failure is `failed`.
enum class ErrorCode : int64_t {
    failed = 1,
    // A create names a resolve id that this engine does not know (any more): resolve again.
    unknownResolve = 2,
    // A create for a torrent that another task already downloads: nothing was created.
    torrentHeld = 3,
};

class EngineError : public std::runtime_error {
public:
    explicit EngineError(const std::string& message, ErrorCode code = ErrorCode::failed)
        : std::runtime_error(message), code_(code) {}

    ErrorCode code() const { return code_; }

private:
    ErrorCode code_;
};

}  // namespace dlengine
