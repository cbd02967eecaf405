#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace api {

// How a task is to be downloaded.
struct Options {
    QString name;               // the task's file or folder under path
    QString path;               // the folder to save into
    QList<qint64> selectFiles;  // indexes into the resource's files
    // Protocol options; kept as decoded, since only the engine interprets them.
    std::optional<QJsonValue> extra;

    // The options the application sends: the default HTTP options as extra.
    static Options forDownload(const QString& name, const QString& path,
                               const QList<qint64>& selectFiles);

    static Options fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const Options&) const = default;
};

}  // namespace api
