#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The user's settings that the service keeps too.
struct ProfileModel {
    QString locale = QStringLiteral("en_US");
    bool autoRecommend = false;

    void setAutoRecommend(bool on) { autoRecommend = on; }

    QJsonObject toJson() const;
    // A missing object or locale reads as the current application locale, a missing flag as
    // false; a value of the wrong type throws JsonReadError.
    static ProfileModel fromJson(const QJsonValue& json);

    bool operator==(const ProfileModel&) const = default;
};
