#pragma once

#include "Core/Download/LibDlengine/api/model/FileInfo.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace api {

// A resolved download: what a link points at.
struct Resource {
    QString name;
    qint64 size = 0;
    bool range = false;  // the server accepts byte ranges
    QList<FileInfo> files;
    QString hash;  // hex info hash of a torrent; empty otherwise

    static Resource fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const Resource&) const = default;
};

}  // namespace api
