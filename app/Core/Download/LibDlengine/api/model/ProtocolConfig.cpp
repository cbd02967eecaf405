/*
 * Maps the per-protocol settings. The object form requires both http and bt. When the object is
 * absent, the optional overload returns a default record, for example 16 HTTP connections and
 * listen port 0.
 */
#include "Core/Download/LibDlengine/api/model/ProtocolConfig.h"

#include "common/entity/JsonFields.h"

namespace api {

ProtocolConfig ProtocolConfig::fromJson(const QJsonObject& json) {
    return {HttpConfig::fromJson(JsonFields::requiredObject(json, "http")),
            BtConfig::fromJson(JsonFields::requiredObject(json, "bt"))};
}

ProtocolConfig ProtocolConfig::fromJson(const std::optional<QJsonObject>& json) {
    return json ? fromJson(*json) : ProtocolConfig{};
}

QJsonObject ProtocolConfig::toJson() const {
    return {{QStringLiteral("http"), http.toJson()}, {QStringLiteral("bt"), bt.toJson()}};
}

}  // namespace api
