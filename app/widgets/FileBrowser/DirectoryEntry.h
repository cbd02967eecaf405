#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

// One entry of a folder listing, with its details read on the listing thread.
struct DirectoryEntry {
    QString path;
    QString name;
    bool folder = false;
    qint64 size = 0;
    QDateTime modified;
};

enum class DirectorySort { Name, Date, Type, Size };

// Lists a folder: no entries with an empty name or a leading ".", sorted (folders first for
// name and type, largest first for size, newest first for date). Throws std::runtime_error when
// the folder cannot be read.
std::vector<DirectoryEntry> listDirectory(const QString& path, DirectorySort sort);
