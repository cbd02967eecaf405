#pragma once

#include "Core/Download/LibDlengine/api/model/Request.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace api {

// One file of a resource.
struct FileInfo {
    QString path;  // folder inside the resource; empty for its top
    QString name;
    qint64 size = 0;
    std::optional<Request> req;

    static FileInfo fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const FileInfo&) const = default;
};

}  // namespace api
