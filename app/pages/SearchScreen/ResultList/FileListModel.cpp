/*
 * Serves FileModel rows to views through named roles. The display forms (plain name, icon name,
 * size text) are worked out on each read rather than stored. Rows grow only by append and go only
 * all at once by clear, and each of these emits countChanged.
 */
#include "pages/SearchScreen/ResultList/FileListModel.h"

#include "common/utils/utils.h"

int FileListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invalid root has rows.
    return parent.isValid() ? 0 : count();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // Rejects out-of-range rows and child indexes before m_rows.at is reached.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FileModel& row = m_rows.at(index.row());
    switch (role) {
        case FilenameRole:
            return row.filename;
        case RunsRole:
            return QVariant::fromValue(row.runs());
        // The display role shares the plain name, so views without custom roles show the plain
        // text.
        case Qt::DisplayRole:
        case PlainNameRole:
            return row.runs().plain();
        case ExtRole:
            return row.ext;
        case IconRole:
            return Utils::getIcon(row.ext);
        case CtimeRole:
            return row.ctime;
        case SizeRole:
            return row.size;
        case SizeTextRole:
            return Utils::GetSizeStr(row.size);
        case DetailIdRole:
            return row.detailid;
        default:
            return {};
    }
}

QHash<int, QByteArray> FileListModel::roleNames() const {
    return {{FilenameRole, "filename"}, {RunsRole, "runs"},         {PlainNameRole, "plainName"},
            {ExtRole, "ext"},           {IconRole, "iconName"},     {CtimeRole, "ctime"},
            {SizeRole, "size"},         {SizeTextRole, "sizeText"}, {DetailIdRole, "detailid"}};
}

void FileListModel::append(const QList<FileModel>& rows) {
    if (rows.isEmpty()) return;
    const int first = count();
    // Example: 10 rows plus a batch of 5 announces rows 10 to 14; the empty check above keeps the
    // last row from falling below the first.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.append(rows);
    endInsertRows();
    emit countChanged();
}

void FileListModel::clear() {
    // Clearing an already empty list emits neither a reset nor countChanged.
    if (m_rows.isEmpty()) return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
    emit countChanged();
}
