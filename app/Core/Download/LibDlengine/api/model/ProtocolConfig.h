#pragma once

#include "Core/Download/LibDlengine/api/model/BtConfig.h"
#include "Core/Download/LibDlengine/api/model/HttpConfig.h"

#include <QJsonObject>

#include <optional>

namespace api {

struct ProtocolConfig {
    HttpConfig http;
    BtConfig bt;

    static ProtocolConfig fromJson(const QJsonObject& json);
    // No object at all gives a new record.
    static ProtocolConfig fromJson(const std::optional<QJsonObject>& json);
    QJsonObject toJson() const;

    bool operator==(const ProtocolConfig&) const = default;
};

}  // namespace api
