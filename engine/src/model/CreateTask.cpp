/*
 * Converts a task creation body to and from wire JSON. Reading goes through the strict wire
 * readers, so any field of the wrong type throws WireError. An absent or null rid or req stays
 * empty, while opt must be an options object.
 */
#include "model/CreateTask.h"

#include "model/WireFields.h"

namespace dlengine::model {

void to_json(Json& j, const CreateTask& c) {
    j = Json::object();
    if (c.rid) {
        j["rid"] = *c.rid;
    }
    if (c.req) {
        j["req"] = *c.req;
    }
    j["opt"] = c.opt;
}

void from_json(const Json& j, CreateTask& c) {
    wire::expectObject(j, "task creation");
    c.rid = wire::maybeText(j, "rid");
    // Cleared first because the target may be reused; without it, a req from an earlier read would
    // survive a body that has none.
    c.req.reset();
    if (const Json* req = wire::optionalObject(j, "req")) {
        c.req = req->get<Request>();
    }
    c.opt = wire::requiredObject(j, "opt").get<Options>();
}

}  // namespace dlengine::model
