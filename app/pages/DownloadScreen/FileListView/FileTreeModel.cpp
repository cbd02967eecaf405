/*
 * Builds a check-box tree of a resource's files and serves it as a flat list model. setFiles puts
 * every node into m_nodes, indexed by id, making folders on the first sight of a path part. m_rows
 * holds the ids of the rows visible under open folders and is spliced by toggleExpanded. Each
 * file's choice is an increasing stamp in m_chosenAt, and every change walks up the parents so
 * folder sizes and chosen counts stay in step with it.
 */
#include "pages/DownloadScreen/FileListView/FileTreeModel.h"

#include "common/utils/utils.h"
#include "pages/DownloadScreen/FileListView/FileIcon.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

void FileTreeModel::setFiles(const QList<api::FileInfo>& files) {
    beginResetModel();
    m_nodes.clear();
    m_topLevel.clear();
    m_chosenAt.assign(static_cast<size_t>(files.size()), 0);
    // The stamps restart at 1 because 0 means not chosen.
    m_nextChoice = 1;
    // (parent id, name) of every folder made so far; a name can repeat under other parents.
    QHash<QPair<int, QString>, int> folders;
    // Either slash splits a path, and empty pieces are dropped, so "a//b/" gives the same folders
    // a and b as "a/b".
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const auto attach = [this](int parent, int id) {
        if (parent < 0)
            m_topLevel.push_back(id);
        else
            m_nodes[static_cast<size_t>(parent)].children.push_back(id);
    };
    for (qsizetype j = 0; j < files.size(); ++j) {
        const api::FileInfo& file = files.at(j);
        // Every part of file.path becomes a folder and file.name becomes the leaf under the last
        // one; an empty path puts the file at the top level with level 0.
        const QStringList parts = file.path.split(separators, Qt::SkipEmptyParts);
        int parent = -1;
        for (qsizetype d = 0; d < parts.size(); ++d) {
            const auto key = qMakePair(parent, parts.at(d));
            auto found = folders.constFind(key);
            int id;
            if (found != folders.constEnd()) {
                id = *found;
            } else {
                id = static_cast<int>(m_nodes.size());
                Node folder;
                folder.id = id;
                folder.folder = true;
                folder.name = parts.at(d);
                folder.parentId = parent;
                folder.level = static_cast<int>(d);
                m_nodes.push_back(std::move(folder));
                folders.insert(key, id);
                attach(parent, id);
            }
            // Each folder on the path counts this file once, as chosen, to match the all-chosen
            // start: files of 3 and 5 bytes under a/ give a a size of 8, files 2 and chosen 2.
            Node& folder = m_nodes[static_cast<size_t>(id)];
            folder.size += file.size;
            folder.files += 1;
            folder.chosen += 1;
            parent = id;
        }
        Node node;
        node.id = static_cast<int>(m_nodes.size());
        node.name = file.name;
        node.size = file.size;
        node.fileSize = file.size;
        node.fileId = static_cast<int>(j);
        node.parentId = parent;
        node.level = static_cast<int>(parts.size());
        m_nodes.push_back(std::move(node));
        attach(parent, m_nodes.back().id);
        m_chosenAt[static_cast<size_t>(j)] = m_nextChoice++;
    }
    m_selectedCount = static_cast<int>(files.size());
    // m_expanded also has an entry for each file. With every folder open, the first rows are a
    // depth-first walk of the whole tree in the order it was built.
    m_expanded.assign(m_nodes.size(), true);
    m_rows.clear();
    m_rows.reserve(m_nodes.size());
    for (int id : m_topLevel) appendVisible(id, m_rows);
    endResetModel();
    emit selectionChanged();
}

void FileTreeModel::appendVisible(int nodeId, std::vector<int>& out) const {
    // Pre-order walk: the node comes first, then, for an open folder only, each child's visible
    // subtree.
    out.push_back(nodeId);
    const Node& node = m_nodes[static_cast<size_t>(nodeId)];
    if (!node.folder || !m_expanded[static_cast<size_t>(nodeId)]) return;
    for (int child : node.children) appendVisible(child, out);
}

void FileTreeModel::forEachFileBeneath(int nodeId, const std::function<void(int)>& visit) const {
    const Node& node = m_nodes[static_cast<size_t>(nodeId)];
    if (!node.folder) {
        visit(nodeId);
        return;
    }
    // Recurses down to the leaves regardless of expanded state, so a folder reaches every file
    // beneath it.
    for (int child : node.children) forEachFileBeneath(child, visit);
}

QList<qint64> FileTreeModel::selectedFileIds() const {
    QList<qint64> ids;
    ids.reserve(m_selectedCount);
    // Keeps the files with a non-zero stamp and sorts them by stamp, so a file chosen again moves
    // to the end: stamps {0:5, 1:0, 2:3} give [2, 0].
    for (size_t j = 0; j < m_chosenAt.size(); ++j)
        if (m_chosenAt[j]) ids.append(static_cast<qint64>(j));
    std::sort(ids.begin(), ids.end(), [this](qint64 a, qint64 b) {
        return m_chosenAt[static_cast<size_t>(a)] < m_chosenAt[static_cast<size_t>(b)];
    });
    return ids;
}

Qt::CheckState FileTreeModel::checkState(const Node& node) const {
    if (!node.folder)
        return m_chosenAt[static_cast<size_t>(node.fileId)] ? Qt::Checked : Qt::Unchecked;
    // Checked only when every file beneath is chosen, partly checked when some are, and unchecked
    // when none are.
    if (node.chosen == 0) return Qt::Unchecked;
    return node.chosen == node.files ? Qt::Checked : Qt::PartiallyChecked;
}

void FileTreeModel::setFileChosen(int nodeId, bool chosen) {
    const Node& file = m_nodes[static_cast<size_t>(nodeId)];
    quint64& at = m_chosenAt[static_cast<size_t>(file.fileId)];
    // Returning when the state is already as asked keeps the ancestors from counting a file twice.
    if (bool(at) == chosen) return;
    at = chosen ? m_nextChoice++ : 0;
    m_selectedCount += chosen ? 1 : -1;
    const qint64 delta = chosen ? file.fileSize : -file.fileSize;
    // The walk stops at parentId -1, the top level. Unticking a 5-byte file lowers each ancestor's
    // size by 5 and its chosen count by 1.
    for (int up = file.parentId; up >= 0; up = m_nodes[static_cast<size_t>(up)].parentId) {
        Node& folder = m_nodes[static_cast<size_t>(up)];
        folder.size += delta;
        folder.chosen += chosen ? 1 : -1;
    }
}

void FileTreeModel::toggleChecked(int row) {
    if (row < 0 || row >= rowCount()) return;
    const int nodeId = m_rows[static_cast<size_t>(row)];
    const bool choose = checkState(m_nodes[static_cast<size_t>(nodeId)]) != Qt::Checked;
    forEachFileBeneath(nodeId, [&](int file) { setFileChosen(file, choose); });
    // Sizes and check states change beneath and above the row: one signal covers the rows.
    emit dataChanged(index(0), index(rowCount() - 1), {SizeTextRole, CheckStateRole});
    emit selectionChanged();
}

void FileTreeModel::toggleExpanded(int row) {
    if (row < 0 || row >= rowCount()) return;
    const int nodeId = m_rows[static_cast<size_t>(row)];
    const Node& node = m_nodes[static_cast<size_t>(nodeId)];
    // Only a folder with children has rows to add or remove.
    if (!node.folder || node.children.empty()) return;
    auto expanded = m_expanded[static_cast<size_t>(nodeId)];
    if (expanded) {
        std::vector<int> shown;
        appendVisible(nodeId, shown);
        // shown holds the folder plus its visible descendants, so with 3 rows beneath row 4, rows
        // 5 to 7 are removed.
        const int last = row + static_cast<int>(shown.size()) - 1;
        beginRemoveRows({}, row + 1, last);
        m_expanded[static_cast<size_t>(nodeId)] = false;
        m_rows.erase(m_rows.begin() + row + 1, m_rows.begin() + last + 1);
        endRemoveRows();
    } else {
        // The folder must be marked open before the walk, or appendVisible returns only the folder
        // itself; shown[0] is that folder and is skipped on insert.
        m_expanded[static_cast<size_t>(nodeId)] = true;
        std::vector<int> shown;
        appendVisible(nodeId, shown);
        beginInsertRows({}, row + 1, row + static_cast<int>(shown.size()) - 1);
        m_rows.insert(m_rows.begin() + row + 1, shown.begin() + 1, shown.end());
        endInsertRows();
    }
    emit dataChanged(index(row), index(row), {ExpandedRole, IconRole});
}

int FileTreeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant FileTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Node& node = m_nodes[static_cast<size_t>(m_rows[static_cast<size_t>(index.row())])];
    switch (role) {
        case NameRole:
            return node.name;
        case SizeTextRole:
            // A zero size shows as blank, as for a folder with nothing chosen beneath it, or for
            // an empty file.
            return node.size == 0 ? QString() : Utils::GetSizeStr(node.size);
        case LevelRole:
            return node.level;
        case FolderRole:
            return node.folder;
        case CheckStateRole:
            return int(checkState(node));
        case ExpandedRole:
            return node.folder && m_expanded[static_cast<size_t>(node.id)];
        case IconRole:
            if (node.folder)
                return FileIcon::glyph(m_expanded[static_cast<size_t>(node.id)]
                                           ? QStringLiteral("folder_open")
                                           : QStringLiteral("folder"));
            // A name without a dot gets the generic doc key; any other name goes by its extension.
            return FileIcon::glyph(node.name.contains(QLatin1Char('.'))
                                       ? FileIcon::findIcon(node.name)
                                       : QStringLiteral("doc"));
        case FileIdRole:
            return node.fileId;
        default:
            return {};
    }
}

QHash<int, QByteArray> FileTreeModel::roleNames() const {
    return {{NameRole, "name"},     {SizeTextRole, "sizeText"},     {LevelRole, "level"},
            {FolderRole, "folder"}, {CheckStateRole, "checkState"}, {ExpandedRole, "expanded"},
            {IconRole, "glyph"},    {FileIdRole, "fileId"}};
}
