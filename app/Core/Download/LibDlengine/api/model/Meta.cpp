/*
 * Maps a task's origin. req and opts are read as required objects, while res is read and written
 * only when present.
 */
#include "Core/Download/LibDlengine/api/model/Meta.h"

#include "common/entity/JsonFields.h"

namespace api {

Meta Meta::fromJson(const QJsonObject& json) {
    Meta meta;
    meta.req = Request::fromJson(JsonFields::requiredObject(json, "req"));
    if (const auto res = JsonFields::optionalObject(json, "res"))
        meta.res = Resource::fromJson(*res);
    meta.opts = Options::fromJson(JsonFields::requiredObject(json, "opts"));
    return meta;
}

QJsonObject Meta::toJson() const {
    QJsonObject json{{QStringLiteral("req"), req.toJson()},
                     {QStringLiteral("opts"), opts.toJson()}};
    // Leaving res out rather than writing null keeps a round trip of a still-resolving task
    // without a res key.
    if (res) json.insert(QStringLiteral("res"), res->toJson());
    return json;
}

}  // namespace api
