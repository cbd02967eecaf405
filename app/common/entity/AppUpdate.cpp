/*
 * Reads and writes the service's update answer; text throws JsonReadError naming the key when a
 * key is missing or not a string, since a missing key also fails isString.
 */
#include "common/entity/AppUpdate.h"

#include "common/entity/JsonReadError.h"

namespace {
QString text(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString())
        throw JsonReadError(std::string("app update: ") + key + " is not a text");
    return value.toString();
}
}  // namespace

AppUpdateResponseEntity AppUpdateResponseEntity::fromJson(const QJsonObject& json) {
    return {text(json, "fileUrl"), text(json, "latestVersion"), text(json, "sizeMB")};
}

QJsonObject AppUpdateResponseEntity::toJson() const {
    return {{QStringLiteral("fileUrl"), fileUrl},
            {QStringLiteral("latestVersion"), latestVersion},
            {QStringLiteral("sizeMB"), sizeMB}};
}
