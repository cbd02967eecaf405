#pragma once

#include "Core/Download/LibDlengine/api/model/ExtraConfig.h"
#include "Core/Download/LibDlengine/api/model/ProtocolConfig.h"
#include "Core/Download/LibDlengine/api/model/ProxyConfig.h"

#include <QJsonObject>
#include <QString>

namespace api {

// The engine's configuration as GET and PUT "/api/v1/config" carry it.
struct DownloaderConfig {
    QString downloadDir;
    qint64 maxRunning = 0;  // tasks that may download at the same time
    ProtocolConfig protocolConfig;
    ExtraConfig extra;
    ProxyConfig proxy;

    DownloaderConfig() = default;
    explicit DownloaderConfig(const QString& dir, qint64 running = 0)
        : downloadDir(dir), maxRunning(running) {}

    static DownloaderConfig fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const DownloaderConfig&) const = default;
};

}  // namespace api
