/*
 * Maps the engine's HTTP settings. Each reader passes a fallback equal to the struct's in-class
 * default, so a missing key reads as a default-built HttpConfig would hold it.
 */
#include "Core/Download/LibDlengine/api/model/HttpConfig.h"

#include "common/entity/JsonFields.h"

namespace api {

// This single definition serves both as the reader's fallback and as the initializer of userAgent
// in the header.
const QString HttpConfig::defaultUserAgent = QStringLiteral(
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/116.0.0.0 Safari/537.36");

HttpConfig HttpConfig::fromJson(const QJsonObject& json) {
    return {JsonFields::text(json, "userAgent", defaultUserAgent),
            JsonFields::integer(json, "connections", 16),
            JsonFields::boolean(json, "useServerCtime", false)};
}

QJsonObject HttpConfig::toJson() const {
    return {{QStringLiteral("userAgent"), userAgent},
            {QStringLiteral("connections"), connections},
            {QStringLiteral("useServerCtime"), useServerCtime}};
}

}  // namespace api
