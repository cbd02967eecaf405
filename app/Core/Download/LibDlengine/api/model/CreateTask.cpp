/*
 * Converts a task-creation body to and from JSON. rid and req are each optional, while opt is read
 * as a required object and is always written.
 */
#include "Core/Download/LibDlengine/api/model/CreateTask.h"

#include "common/entity/JsonFields.h"

namespace api {

CreateTask CreateTask::fromJson(const QJsonObject& json) {
    CreateTask body;
    // rid is read only when its key is present, so a body without it leaves rid unset instead of
    // failing the read.
    if (JsonFields::has(json, "rid")) body.rid = JsonFields::requiredText(json, "rid");
    if (const auto req = JsonFields::optionalObject(json, "req"))
        body.req = Request::fromJson(*req);
    body.opt = Options::fromJson(JsonFields::requiredObject(json, "opt"));
    return body;
}

QJsonObject CreateTask::toJson() const {
    QJsonObject json{{QStringLiteral("opt"), opt.toJson()}};
    // Unset optionals are left out of the object rather than written as null.
    if (rid) json.insert(QStringLiteral("rid"), *rid);
    if (req) json.insert(QStringLiteral("req"), req->toJson());
    return json;
}

}  // namespace api
