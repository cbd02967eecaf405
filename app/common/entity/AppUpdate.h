#pragma once

#include <QJsonObject>
#include <QString>

// The service's answer to a version query: where the newest installer lies, its version and
// its size in megabytes, all as texts.
struct AppUpdateResponseEntity {
    QString fileUrl;
    QString latestVersion;
    QString sizeMB;

    // Needs all three keys as texts; anything else throws JsonReadError.
    static AppUpdateResponseEntity fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const AppUpdateResponseEntity&) const = default;
};
