/*
 * Maps a request's extra trackers. trackers is required on read, and the empty default's toJson is
 * what Request::forLink stores.
 */
#include "Core/Download/LibDlengine/api/model/ReqExtraBt.h"

#include "common/entity/JsonFields.h"

namespace api {

ReqExtraBt ReqExtraBt::fromJson(const QJsonObject& json) {
    return {JsonFields::requiredTextList(json, "trackers")};
}

QJsonObject ReqExtraBt::toJson() const {
    return {{QStringLiteral("trackers"), JsonFields::textList(trackers)}};
}

}  // namespace api
