// A failure the local API reports to its caller as a non-zero "code" with this message.
#pragma once

#include <stdexcept>

namespace dlengine {

class EngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace dlengine
