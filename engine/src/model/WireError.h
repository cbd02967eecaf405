// A body or record that does not read: the field at fault and what was expected.
#pragma once

#include "EngineError.h"

namespace dlengine::model {

class WireError : public EngineError {
public:
    using EngineError::EngineError;
};

}  // namespace dlengine::model
