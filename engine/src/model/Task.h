// An engine task as the local API lists it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/Json.h"
#include "model/Options.h"
#include "model/Request.h"
#include "model/Resource.h"

namespace dlengine::model {

enum class Status { ready, running, pause, wait, error, done };

std::string_view statusName(Status s);
// Throws WireError naming the six states for any other text.
Status parseStatus(std::string_view name);

struct Progress {
    int64_t used = 0;   // milliseconds spent downloading
    int64_t speed = 0;  // bytes per second
    int64_t downloaded = 0;
};

// What the task was made from.
struct Meta {
    Request req;
    std::optional<Resource> res;
    Options opts;
};

struct Task {
    std::string id;
    Meta meta;
    Status status = Status::ready;
    Progress progress;
    std::string createdAt;  // ISO-8601
    std::string updatedAt;
    std::string error;  // why a task in state error stopped; sent as "error" only then
};

void to_json(Json& j, Status s);
void from_json(const Json& j, Status& s);
void to_json(Json& j, const Progress& p);
void from_json(const Json& j, Progress& p);
void to_json(Json& j, const Meta& m);
void from_json(const Json& j, Meta& m);
void to_json(Json& j, const Task& t);
void from_json(const Json& j, Task& t);

}  // namespace dlengine::model
