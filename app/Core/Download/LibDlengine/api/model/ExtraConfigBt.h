#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace api {

// The tracker subscription, kept by the engine on the application's behalf.
struct ExtraConfigBt {
    QStringList trackerSubscribeUrls;
    QStringList subscribeTrackers;  // fetched from the subscribed lists
    bool autoUpdateTrackers = true;
    std::optional<QDateTime> lastTrackerUpdateTime;
    QStringList customTrackers;  // added by hand

    static ExtraConfigBt fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const ExtraConfigBt&) const = default;
};

}  // namespace api
