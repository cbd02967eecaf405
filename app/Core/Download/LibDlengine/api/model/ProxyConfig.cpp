/*
 * Maps the proxy settings leniently: any key may be missing, the two flags fall back to false, and
 * the texts are read without an explicit fallback. toJson writes all six keys, with usr and pwd as
 * held.
 */
#include "Core/Download/LibDlengine/api/model/ProxyConfig.h"

#include "common/entity/JsonFields.h"

namespace api {

ProxyConfig ProxyConfig::fromJson(const QJsonObject& json) {
    return {JsonFields::boolean(json, "enable", false),
            JsonFields::boolean(json, "system", false),
            JsonFields::text(json, "scheme"),
            JsonFields::text(json, "host"),
            JsonFields::text(json, "usr"),
            JsonFields::text(json, "pwd")};
}

QJsonObject ProxyConfig::toJson() const {
    return {{QStringLiteral("enable"), enable}, {QStringLiteral("system"), system},
            {QStringLiteral("scheme"), scheme}, {QStringLiteral("host"), host},
            {QStringLiteral("usr"), usr},       {QStringLiteral("pwd"), pwd}};
}

}  // namespace api
