/*
 * Converts tasks and their parts to and from wire JSON. Status travels as its name, found by
 * position in a single name table, so the enum order and the table order must agree. Task's
 * converters nest those of Meta, Progress and Status.
 */
#include "model/Task.h"

#include <array>

#include "model/WireError.h"
#include "model/WireFields.h"

namespace dlengine::model {

namespace {

// Index i holds the name of Status value i; a new state has to be added to the enum and to this
// array in the same position.
constexpr std::array<std::string_view, 6> statusNames{"ready", "running", "pause",
                                                      "wait",  "error",   "done"};

}  // namespace

std::string_view statusName(Status s) {
    // at throws std::out_of_range for a value outside the six, such as one made by a cast.
    return statusNames.at(static_cast<size_t>(s));
}

Status parseStatus(std::string_view name) {
    for (size_t i = 0; i < statusNames.size(); ++i) {
        if (statusNames[i] == name) {
            return static_cast<Status>(i);
        }
    }
    throw WireError("\"status\": expected one of ready, running, pause, wait, error, done");
}

void to_json(Json& j, Status s) {
    j = statusName(s);
}

void from_json(const Json& j, Status& s) {
    // A status that is not text goes through parseStatus as empty text, so it fails with the same
    // message as an unknown name.
    s = parseStatus(j.is_string() ? j.get_ref<const std::string&>() : std::string_view{});
}

void to_json(Json& j, const Progress& p) {
    j = Json::object();
    j["used"] = p.used;
    j["speed"] = p.speed;
    j["downloaded"] = p.downloaded;
}

void from_json(const Json& j, Progress& p) {
    wire::expectObject(j, "progress");
    p.used = wire::requiredInt(j, "used");
    p.speed = wire::requiredInt(j, "speed");
    p.downloaded = wire::requiredInt(j, "downloaded");
}

void to_json(Json& j, const Meta& m) {
    j = Json::object();
    j["req"] = m.req;
    if (m.res) {
        j["res"] = *m.res;
    }
    j["opts"] = m.opts;
}

void from_json(const Json& j, Meta& m) {
    wire::expectObject(j, "meta");
    m.req = wire::requiredObject(j, "req").get<Request>();
    m.res.reset();
    if (const Json* res = wire::optionalObject(j, "res")) {
        m.res = res->get<Resource>();
    }
    m.opts = wire::requiredObject(j, "opts").get<Options>();
}

void to_json(Json& j, const Task& t) {
    j = Json::object();
    j["id"] = t.id;
    j["meta"] = t.meta;
    j["status"] = t.status;
    j["progress"] = t.progress;
    j["createdAt"] = t.createdAt;
    j["updatedAt"] = t.updatedAt;
    // Written only when nonempty; from_json reads its absence back as empty text.
    if (!t.error.empty()) {
        j["error"] = t.error;
    }
}

void from_json(const Json& j, Task& t) {
    wire::expectObject(j, "task");
    t.id = wire::requiredText(j, "id");
    t.meta = wire::requiredObject(j, "meta").get<Meta>();
    const auto status = j.find("status");
    // An absent status also fails, because parseStatus of empty text throws; status is in effect
    // required despite the find.
    t.status = status == j.end() ? parseStatus({}) : status->get<Status>();
    t.progress = wire::requiredObject(j, "progress").get<Progress>();
    t.createdAt = wire::requiredDateTime(j, "createdAt");
    t.updatedAt = wire::requiredDateTime(j, "updatedAt");
    t.error = wire::optionalText(j, "error");
}

}  // namespace dlengine::model
