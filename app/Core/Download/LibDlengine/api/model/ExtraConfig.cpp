/*
 * Maps the application's own settings kept inside the engine configuration. The object form
 * requires themeMode, locale and bt.
 */
#include "Core/Download/LibDlengine/api/model/ExtraConfig.h"

#include "common/entity/JsonFields.h"

namespace api {

ExtraConfig ExtraConfig::fromJson(const QJsonObject& json) {
    return {JsonFields::requiredText(json, "themeMode"), JsonFields::requiredText(json, "locale"),
            ExtraConfigBt::fromJson(JsonFields::requiredObject(json, "bt"))};
}

ExtraConfig ExtraConfig::fromJson(const std::optional<QJsonObject>& json) {
    // An absent object yields ExtraConfig{}: empty texts and a default ExtraConfigBt, so
    // autoUpdateTrackers starts out true.
    return json ? fromJson(*json) : ExtraConfig{};
}

QJsonObject ExtraConfig::toJson() const {
    return {{QStringLiteral("themeMode"), themeMode},
            {QStringLiteral("locale"), locale},
            {QStringLiteral("bt"), bt.toJson()}};
}

}  // namespace api
