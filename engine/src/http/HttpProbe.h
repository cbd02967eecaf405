// Resolves an HTTP(S) link with a one-byte ranged GET: name, size and range support.
#pragma once

#include "Backend.h"
#include "model/Request.h"
#include "model/Resource.h"

namespace dlengine {

class HttpProbe {
public:
    // Throws EngineError when the server cannot be reached or answers with an error.
    static model::Resource resolve(const model::Request& req, const BackendSettings& settings);
};

}  // namespace dlengine
