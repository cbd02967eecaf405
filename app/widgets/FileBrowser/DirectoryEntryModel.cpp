/*
 * Exposes a vector of entries as a flat QML list model with six named roles, and keeps a set of
 * selected paths beside it. setEntries replaces every row with a model reset but leaves the
 * selection alone. Each selection change emits dataChanged for the rows it touches, then
 * selectionChanged.
 */
#include "widgets/FileBrowser/DirectoryEntryModel.h"

#include <array>

void DirectoryEntryModel::setEntries(std::vector<DirectoryEntry> entries) {
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

const DirectoryEntry* DirectoryEntryModel::entry(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    return &m_entries[static_cast<size_t>(row)];
}

void DirectoryEntryModel::setSelected(const QString& path, bool on) {
    // Returns early when the path is already in the wanted state, so repeated calls emit nothing.
    if (m_selected.contains(path) == on) return;
    if (on)
        m_selected.insert(path);
    else
        m_selected.remove(path);
    // Every row is scanned because the set is keyed by path. A path that is not in the current
    // rows changes no row but still emits selectionChanged.
    for (size_t row = 0; row < m_entries.size(); ++row)
        if (m_entries[row].path == path) {
            const QModelIndex at = index(static_cast<int>(row));
            emit dataChanged(at, at, {SelectedRole});
        }
    emit selectionChanged();
}

void DirectoryEntryModel::clearSelection() {
    if (m_selected.isEmpty()) return;
    m_selected.clear();
    // One dataChanged over all rows, since any of them may have been selected.
    if (!m_entries.empty()) emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
    emit selectionChanged();
}

int DirectoryEntryModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant DirectoryEntryModel::data(const QModelIndex& index, int role) const {
    const DirectoryEntry* e = entry(index.row());
    if (!e) return {};
    switch (role) {
        case NameRole:
            return e->name;
        case PathRole:
            return e->path;
        case FolderRole:
            return e->folder;
        case DetailRole:
            // Folders show their modification date, files their size.
            return e->folder ? e->modified.toString(QStringLiteral("yyyy-MM-dd"))
                             : sizeText(e->size);
        case ModifiedRole:
            return e->modified.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        case SelectedRole:
            return m_selected.contains(e->path);
        default:
            return {};
    }
}

QHash<int, QByteArray> DirectoryEntryModel::roleNames() const {
    return {{NameRole, "name"},     {PathRole, "path"},         {FolderRole, "folder"},
            {DetailRole, "detail"}, {ModifiedRole, "modified"}, {SelectedRole, "selected"}};
}

// A negative size shows as 0. The value is divided by 1024 until it is below 1024 or reaches TB:
// 1536 gives "1.50 KB", and 2048 TB stays "2048.00 TB".
QString DirectoryEntryModel::sizeText(qint64 bytes) {
    static const std::array<const char*, 5> units{"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(qMax<qint64>(bytes, 0));
    size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 2) + QLatin1Char(' ') + QLatin1String(units[unit]);
}
