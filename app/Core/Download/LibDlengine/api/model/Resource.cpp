/*
 * Maps a resolved resource. name, size, range and hash are read leniently with fallbacks, while
 * files must be an array.
 */
#include "Core/Download/LibDlengine/api/model/Resource.h"

#include "common/entity/JsonFields.h"

namespace api {

Resource Resource::fromJson(const QJsonObject& json) {
    Resource resource;
    resource.name = JsonFields::text(json, "name");
    resource.size = JsonFields::integer(json, "size", 0);
    resource.range = JsonFields::boolean(json, "range", false);
    // Each element must convert to an object before FileInfo reads it. Files keep the array's
    // order, since selectFiles refers to them by index.
    for (const QJsonValue& file : JsonFields::requiredArray(json, "files"))
        resource.files.append(FileInfo::fromJson(JsonFields::toObject(file, "files")));
    resource.hash = JsonFields::text(json, "hash");
    return resource;
}

QJsonObject Resource::toJson() const {
    QJsonArray list;
    for (const FileInfo& file : files) list.append(file.toJson());
    return {{QStringLiteral("name"), name},
            {QStringLiteral("size"), size},
            {QStringLiteral("range"), range},
            {QStringLiteral("files"), list},
            {QStringLiteral("hash"), hash}};
}

}  // namespace api
