#pragma once

#include <QJsonObject>
#include <QString>

namespace api {

// The engine's proxy. The user and password pass through from the engine's store unchanged.
struct ProxyConfig {
    bool enable = false;
    bool system = false;  // use the system's proxy
    QString scheme;
    QString host;
    QString usr;
    QString pwd;

    static ProxyConfig fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const ProxyConfig&) const = default;
};

}  // namespace api
