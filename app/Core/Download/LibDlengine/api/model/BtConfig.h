#pragma once

#include <QJsonObject>
#include <QStringList>

namespace api {

// The engine's BitTorrent downloads.
struct BtConfig {
    qint64 listenPort = 0;  // 0: the system chooses
    QStringList trackers;

    static BtConfig fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const BtConfig&) const = default;
};

}  // namespace api
