/*
 * A flat list model over the resource's api::FileInfo entries for QML, with the roles name, size
 * and sizeText. The display role also gives the name. append() adds a batch and re-sorts the whole
 * list, so views are reset rather than told about single rows.
 */
#include "pages/DetailScreen/ResourceFileModel.h"

#include "common/utils/utils.h"

#include <algorithm>

int ResourceFileModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent has no child rows.
    return parent.isValid() ? 0 : count();
}

QVariant ResourceFileModel::data(const QModelIndex& index, int role) const {
    // An invalid or out-of-range index, or a child index, gives an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const api::FileInfo& file = m_files.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case NameRole:
            return file.name;
        case SizeRole:
            return file.size;
        case SizeTextRole:
            return Utils::GetSizeStr(file.size);
        default:
            return {};
    }
}

QHash<int, QByteArray> ResourceFileModel::roleNames() const {
    return {{NameRole, "name"}, {SizeRole, "size"}, {SizeTextRole, "sizeText"}};
}

void ResourceFileModel::append(const QList<api::FileInfo>& files) {
    // An empty batch causes no reset and no countChanged.
    if (files.isEmpty()) return;
    // A reset is used because sorting can move rows that were already shown. Example: sizes [5, 3]
    // plus [4] become [5, 4, 3].
    beginResetModel();
    m_files.append(files);
    std::stable_sort(
        m_files.begin(), m_files.end(),
        [](const api::FileInfo& a, const api::FileInfo& b) { return a.size > b.size; });
    endResetModel();
    emit countChanged();
}
