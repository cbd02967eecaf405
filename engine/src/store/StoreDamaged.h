// A store file that SQLite cannot read as a database: not one, malformed, or not a file.
#pragma once

#include "EngineError.h"

namespace dlengine {

class StoreDamaged : public EngineError {
public:
    using EngineError::EngineError;
};

}  // namespace dlengine
