/*
 * Maps a resolve answer. id uses the lenient text reader, while res is required and parsed as a
 * full Resource.
 */
#include "Core/Download/LibDlengine/api/model/ResolveResult.h"

#include "common/entity/JsonFields.h"

namespace api {

ResolveResult ResolveResult::fromJson(const QJsonObject& json) {
    return {JsonFields::text(json, "id"),
            Resource::fromJson(JsonFields::requiredObject(json, "res"))};
}

QJsonObject ResolveResult::toJson() const {
    return {{QStringLiteral("id"), id}, {QStringLiteral("res"), res.toJson()}};
}

}  // namespace api
