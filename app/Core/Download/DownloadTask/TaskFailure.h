#pragma once

#include <QString>

// What the user is told of a download that failed or cannot start: the engine's reason in
// short, and whether the save folder has room for what is left to fetch.
class TaskFailure {
public:
    // The engine's reason without what leads up to it ("cannot write /a/b: No space left on
    // device" gives "No space left on device"); the whole text when it has no such lead.
    static QString summary(const QString& reason);
    // The notice of a task that failed while the client ran.
    static void tell(const QString& name, const QString& reason);

    // Free bytes on the disk of `savepath` (of the nearest folder above it that exists); -1
    // when that cannot be told.
    static qint64 freeBytesAt(const QString& savepath);
    // Whether `needed` more bytes (at least one) fit at `savepath`; says so in a notice when
    // they do not. An unknown free space counts as room.
    static bool checkRoom(const QString& savepath, qint64 needed);
};
