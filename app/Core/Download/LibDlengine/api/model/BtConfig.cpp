/*
 * Maps BtConfig to and from the engine's JSON: both listenPort and trackers go through JsonFields'
 * required readers, and toJson writes them back under the same keys.
 */
#include "Core/Download/LibDlengine/api/model/BtConfig.h"

#include "common/entity/JsonFields.h"

namespace api {

BtConfig BtConfig::fromJson(const QJsonObject& json) {
    return {JsonFields::requiredInteger(json, "listenPort"),
            JsonFields::requiredTextList(json, "trackers")};
}

QJsonObject BtConfig::toJson() const {
    return {{QStringLiteral("listenPort"), listenPort},
            {QStringLiteral("trackers"), JsonFields::textList(trackers)}};
}

}  // namespace api
