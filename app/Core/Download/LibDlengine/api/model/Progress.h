#pragma once

#include <QJsonObject>

namespace api {

// An engine task's transfer figures.
struct Progress {
    qint64 used = 0;
    qint64 speed = 0;       // bytes per second
    qint64 downloaded = 0;  // bytes

    static Progress fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const Progress&) const = default;
};

}  // namespace api
