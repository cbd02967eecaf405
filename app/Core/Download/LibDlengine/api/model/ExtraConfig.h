#pragma once

#include "Core/Download/LibDlengine/api/model/ExtraConfigBt.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace api {

// The application's own settings, kept in the engine's configuration.
struct ExtraConfig {
    QString themeMode;
    QString locale;
    ExtraConfigBt bt;

    static ExtraConfig fromJson(const QJsonObject& json);
    // No object at all gives a new record.
    static ExtraConfig fromJson(const std::optional<QJsonObject>& json);
    QJsonObject toJson() const;

    bool operator==(const ExtraConfig&) const = default;
};

}  // namespace api
