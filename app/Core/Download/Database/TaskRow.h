#pragma once

#include <QString>
#include <QtGlobal>

// One row of the "downloads" table, as stored. Status and source are kept as their stored
// texts ("DownloadStatus.Paused", "Source.Tarvio"); the task model maps them. A column that is
// NULL in the file reads as the empty text (or 0).
struct TaskRow {
    qint64 id = 0;  // 0 until the row is inserted
    QString name;
    QString infohash;  // the task key
    QString url;
    QString savepath;
    qint64 createAt = 0;  // milliseconds since the epoch
    QString status;
    QString source;

    bool operator==(const TaskRow&) const = default;
};
