// The answer to a resolve: an id usable as "rid" and the resource found.
#pragma once

#include <string>

#include "model/Json.h"
#include "model/Resource.h"

namespace dlengine::model {

struct ResolveResult {
    std::string id;
    Resource res;
};

void to_json(Json& j, const ResolveResult& r);
void from_json(const Json& j, ResolveResult& r);

}  // namespace dlengine::model
