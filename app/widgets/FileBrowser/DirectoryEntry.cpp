/*
 * Reads one folder with QDir into DirectoryEntry values and orders them by the requested key.
 * Hidden and system entries are fetched, and then every name that begins with a dot is dropped.
 * Folders get size 0. Each ordering is a stable sort, so entries that tie keep the order QDir
 * returned them in.
 */
#include "widgets/FileBrowser/DirectoryEntry.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

std::vector<DirectoryEntry> listDirectory(const QString& path, DirectorySort sort) {
    QDir dir(path);
    // Throwing rather than returning an empty list lets a caller tell an unreadable folder from an
    // empty one.
    if (!dir.exists() || !dir.isReadable())
        throw std::runtime_error("cannot list " + path.toStdString());
    std::vector<DirectoryEntry> entries;
    const QFileInfoList infos =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    entries.reserve(static_cast<size_t>(infos.size()));
    for (const QFileInfo& info : infos) {
        const QString name = info.fileName();
        if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) continue;
        entries.push_back({info.filePath(), name, info.isDir(), info.isDir() ? 0 : info.size(),
                           info.lastModified()});
    }
    // Folders come before files, and names are compared without case, so "apple" comes before
    // "Banana".
    const auto byName = [](const DirectoryEntry& a, const DirectoryEntry& b) {
        if (a.folder != b.folder) return a.folder;
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    };
    switch (sort) {
        case DirectorySort::Name:
            std::stable_sort(entries.begin(), entries.end(), byName);
            break;
        case DirectorySort::Date:
            std::stable_sort(entries.begin(), entries.end(),
                             [](const auto& a, const auto& b) { return a.modified > b.modified; });
            break;
        case DirectorySort::Type:
            std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
                if (a.folder != b.folder) return a.folder;
                const int c = QString::compare(QFileInfo(a.name).suffix(),
                                               QFileInfo(b.name).suffix(), Qt::CaseInsensitive);
                // Suffixes are compared first, so "b.md" comes before "a.txt". Equal suffixes fall
                // back to name order.
                return c != 0 ? c < 0 : byName(a, b);
            });
            break;
        case DirectorySort::Size:
            std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
                if (a.folder != b.folder) return a.folder;
                // Among files the larger one comes first. Every folder has size 0, so folders tie
                // and fall back to name order.
                return a.size != b.size ? a.size > b.size : byName(a, b);
            });
            break;
    }
    return entries;
}
