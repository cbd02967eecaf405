#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

namespace api {

// A link to download or resolve.
struct Request {
    QString url;
    // Protocol options; kept as decoded, since only the engine interprets them.
    std::optional<QJsonValue> extra;
    std::optional<QMap<QString, QString>> labels;

    // The request the application sends for a link: no extra trackers, no labels.
    static Request forLink(const QString& url);

    static Request fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const Request&) const = default;
};

}  // namespace api
