/*
 * Maps a task's HTTP options. Both connections and autoTorrent are required on read and are always
 * written, and this object is what Options::forDownload stores as extra.
 */
#include "Core/Download/LibDlengine/api/model/OptsExtraHttp.h"

#include "common/entity/JsonFields.h"

namespace api {

OptsExtraHttp OptsExtraHttp::fromJson(const QJsonObject& json) {
    return {JsonFields::requiredInteger(json, "connections"),
            JsonFields::requiredBoolean(json, "autoTorrent")};
}

QJsonObject OptsExtraHttp::toJson() const {
    return {{QStringLiteral("connections"), connections},
            {QStringLiteral("autoTorrent"), autoTorrent}};
}

}  // namespace api
