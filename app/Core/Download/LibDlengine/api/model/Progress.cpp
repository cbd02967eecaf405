/*
 * Maps a task's transfer figures. used, speed and downloaded are all required integers on read,
 * and all three are always written back under the same keys.
 */
#include "Core/Download/LibDlengine/api/model/Progress.h"

#include "common/entity/JsonFields.h"

namespace api {

Progress Progress::fromJson(const QJsonObject& json) {
    return {JsonFields::requiredInteger(json, "used"), JsonFields::requiredInteger(json, "speed"),
            JsonFields::requiredInteger(json, "downloaded")};
}

QJsonObject Progress::toJson() const {
    return {{QStringLiteral("used"), used},
            {QStringLiteral("speed"), speed},
            {QStringLiteral("downloaded"), downloaded}};
}

}  // namespace api
