#pragma once

#include <QJsonObject>

namespace api {

// HTTP options of a task. The defaults are what the application always sends: the engine's
// configured number of connections, and a downloaded .torrent file turned into its own task.
struct OptsExtraHttp {
    qint64 connections = 0;
    bool autoTorrent = true;

    static OptsExtraHttp fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const OptsExtraHttp&) const = default;
};

}  // namespace api
