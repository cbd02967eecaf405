/*
 * Maps the tracker-subscription settings. On read, the three lists and autoUpdateTrackers are
 * required, and only lastTrackerUpdateTime may be absent.
 */
#include "Core/Download/LibDlengine/api/model/ExtraConfigBt.h"

#include "common/entity/JsonFields.h"

namespace api {

ExtraConfigBt ExtraConfigBt::fromJson(const QJsonObject& json) {
    ExtraConfigBt bt;
    bt.trackerSubscribeUrls = JsonFields::requiredTextList(json, "trackerSubscribeUrls");
    bt.subscribeTrackers = JsonFields::requiredTextList(json, "subscribeTrackers");
    bt.autoUpdateTrackers = JsonFields::requiredBoolean(json, "autoUpdateTrackers");
    // An absent time leaves the field as std::nullopt.
    bt.lastTrackerUpdateTime = JsonFields::optionalDateTime(json, "lastTrackerUpdateTime");
    bt.customTrackers = JsonFields::requiredTextList(json, "customTrackers");
    return bt;
}

QJsonObject ExtraConfigBt::toJson() const {
    QJsonObject json{
        {QStringLiteral("trackerSubscribeUrls"), JsonFields::textList(trackerSubscribeUrls)},
        {QStringLiteral("subscribeTrackers"), JsonFields::textList(subscribeTrackers)},
        {QStringLiteral("autoUpdateTrackers"), autoUpdateTrackers},
        {QStringLiteral("customTrackers"), JsonFields::textList(customTrackers)}};
    // The time key is written only when set, so an unset time is left out rather than written as
    // null. This matches how fromJson treats its absence.
    if (lastTrackerUpdateTime) {
        json.insert(QStringLiteral("lastTrackerUpdateTime"),
                    JsonFields::dateTimeText(*lastTrackerUpdateTime));
    }
    return json;
}

}  // namespace api
