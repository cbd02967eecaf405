/*
 * Narrows the manager's task list to tasks whose status is in the given set, or outside it when
 * excluding, sorted by creation time with the newest at row 0. The constructor sets the roles,
 * dynamic updates and the descending sort once. After that the proxy calls filterAcceptsRow and
 * lessThan itself, and countChanged relays each change of the row total to QML's count property.
 */
#include "pages/DownloadScreen/DownloadFilterModel.h"

#include "Core/Download/DownloadTaskListModel.h"

#include <QDateTime>

DownloadFilterModel::DownloadFilterModel(QList<DownloadStatus> statuses, bool excluding,
                                         QObject* parent)
    : QSortFilterProxyModel(parent), m_statuses(std::move(statuses)), m_excluding(excluding) {
    // Only a change of these roles makes the proxy look at a row's place again.
    setFilterRole(DownloadTaskListModel::StatusRole);
    setSortRole(DownloadTaskListModel::CreateAtRole);
    setDynamicSortFilter(true);
    // lessThan orders by ascending creation time, so sorting in descending order puts the newest
    // task first.
    sort(0, Qt::DescendingOrder);
    // count is rowCount, so every proxy signal that can change the number of rows is forwarded to
    // countChanged.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, &DownloadFilterModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &DownloadFilterModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &DownloadFilterModel::countChanged);
}

QObject* DownloadFilterModel::taskAt(int row) const {
    return index(row, 0).data(DownloadTaskListModel::TaskRole).value<QObject*>();
}

bool DownloadFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QModelIndex at = sourceModel()->index(sourceRow, 0, sourceParent);
    const auto status = at.data(DownloadTaskListModel::StatusRole).value<DownloadStatus>();
    // m_excluding flips the test: when it is false a listed status is shown, and when it is true a
    // listed status is hidden.
    return m_statuses.contains(status) != m_excluding;
}

bool DownloadFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    return left.data(DownloadTaskListModel::CreateAtRole).toDateTime() <
           right.data(DownloadTaskListModel::CreateAtRole).toDateTime();
}
