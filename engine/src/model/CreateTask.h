// The body of a task creation: an earlier resolve's id or a request, with the options.
#pragma once

#include <optional>
#include <string>

#include "model/Json.h"
#include "model/Options.h"
#include "model/Request.h"

namespace dlengine::model {

struct CreateTask {
    std::optional<std::string> rid;
    std::optional<Request> req;
    Options opt;
};

// Wire form: "rid" and "req" when present, then "opt".
void to_json(Json& j, const CreateTask& c);
void from_json(const Json& j, CreateTask& c);

}  // namespace dlengine::model
