// The JSON type of the wire: objects keep their keys in the order they were written.
#pragma once

#include <nlohmann/json.hpp>

namespace dlengine::model {

using Json = nlohmann::ordered_json;

}  // namespace dlengine::model
