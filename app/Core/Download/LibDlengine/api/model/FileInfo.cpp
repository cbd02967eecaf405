/*
 * Maps one file entry of a resource. Only name is required; path falls back to empty, size falls
 * back to 0, and req is optional in both directions.
 */
#include "Core/Download/LibDlengine/api/model/FileInfo.h"

#include "common/entity/JsonFields.h"

namespace api {

FileInfo FileInfo::fromJson(const QJsonObject& json) {
    FileInfo file;
    file.path = JsonFields::text(json, "path");
    file.name = JsonFields::requiredText(json, "name");
    file.size = JsonFields::integer(json, "size", 0);
    if (const auto req = JsonFields::optionalObject(json, "req"))
        file.req = Request::fromJson(*req);
    return file;
}

QJsonObject FileInfo::toJson() const {
    QJsonObject json{{QStringLiteral("path"), path},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("size"), size}};
    // req is written only when the file has its own request, so otherwise there is no req key at
    // all.
    if (req) json.insert(QStringLiteral("req"), req->toJson());
    return json;
}

}  // namespace api
