#pragma once

#include "common/entity/HighlightRuns.h"

#include <QJsonObject>
#include <QString>

// One search result as the service lists it. The name's highlight runs are split once, here,
// so a list never parses them again per row.
class FileModel {
public:
    qint64 id = 0;
    QString filename;
    double size = 0;
    QString ext;
    QString ctime;
    qint64 detailid = 0;

    // Needs "id" and "detailid" as integers, "filename" and "ctime" as texts and "size" as a
    // number; throws JsonReadError otherwise. "type" "torrent" makes the extension "torrent";
    // else it is what follows the last "." of the name without its highlight tags.
    static FileModel fromJson(const QJsonObject& json);
    // "id", "detailid", "filename", "size", "ext", "ctime".
    QJsonObject toJson() const;
    QString toString() const;

    const HighlightRuns& runs() const { return m_runs; }

private:
    HighlightRuns m_runs;
};
