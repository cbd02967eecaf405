/*
 * Lists tasks in m_tasks and keeps two lookups beside it: m_rows from task to row, and m_byKey
 * from engine key to the first listed task with it. append, remove and clear keep all three in
 * step inside Qt's begin/end calls, so views always see consistent rows. Each task's statusChanged
 * becomes a dataChanged for its row only.
 */
#include "Core/Download/DownloadTaskListModel.h"

#include "Core/Download/DownloadTask/DownloadTask.h"

DownloadTaskListModel::DownloadTaskListModel(QObject* parent) : QAbstractListModel(parent) {}

int DownloadTaskListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_tasks.size());
}

QVariant DownloadTaskListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DownloadTask* task = m_tasks.at(index.row());
    switch (role) {
        case TaskRole:
            return QVariant::fromValue(const_cast<DownloadTask*>(task));
        case StatusRole:
            return QVariant::fromValue(task->status());
        case CreateAtRole:
            return task->createAt();
    }
    return {};
}

QHash<int, QByteArray> DownloadTaskListModel::roleNames() const {
    return {{TaskRole, "task"}, {StatusRole, "status"}, {CreateAtRole, "createAt"}};
}

DownloadTask* DownloadTaskListModel::taskAt(int row) const {
    return row >= 0 && row < m_tasks.size() ? m_tasks.at(row) : nullptr;
}

int DownloadTaskListModel::rowOf(const DownloadTask* task) const {
    return int(m_rows.value(task, -1));
}

void DownloadTaskListModel::append(DownloadTask* task) {
    // A task already listed is ignored, so each task has at most one row.
    if (m_rows.contains(task)) return;
    const int row = int(m_tasks.size());
    beginInsertRows({}, row, row);
    m_tasks.append(task);
    m_rows.insert(task, row);
    // With a duplicate key the earlier task keeps the entry, which is what taskOfKey's
    // first-listed rule needs.
    if (!m_byKey.contains(task->engineKey())) m_byKey.insert(task->engineKey(), task);
    endInsertRows();
    watch(task);
    emit countChanged();
}

void DownloadTaskListModel::remove(DownloadTask* task) {
    const int row = rowOf(task);
    if (row < 0) return;
    // Drops the status connection made by watch, so a task no longer listed sends the model
    // nothing.
    disconnect(task, nullptr, this, nullptr);
    beginRemoveRows({}, row, row);
    m_tasks.removeAt(row);
    m_rows.remove(task);
    // When the removed task held the key, the next listed task with the same key takes over: with
    // rows A, B, C where A and C share a key, removing A makes C the key's task.
    if (m_byKey.value(task->engineKey()) == task) {
        m_byKey.remove(task->engineKey());
        for (DownloadTask* other : std::as_const(m_tasks))
            if (other->engineKey() == task->engineKey()) {
                m_byKey.insert(other->engineKey(), other);
                break;
            }
    }
    // Rows after the removed one move up by one, so their stored indexes are rewritten before
    // views learn that the removal ended.
    reindexFrom(row);
    endRemoveRows();
    emit countChanged();
}

void DownloadTaskListModel::clear() {
    beginResetModel();
    for (DownloadTask* task : std::as_const(m_tasks)) disconnect(task, nullptr, this, nullptr);
    m_tasks.clear();
    m_rows.clear();
    m_byKey.clear();
    endResetModel();
    emit countChanged();
}

void DownloadTaskListModel::reindexFrom(qsizetype row) {
    for (qsizetype i = row; i < m_tasks.size(); ++i) m_rows[m_tasks.at(i)] = i;
}

void DownloadTaskListModel::changed(DownloadTask* task, const QList<int>& roles) {
    const int row = rowOf(task);
    if (row < 0) return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, roles);
}

void DownloadTaskListModel::watch(DownloadTask* task) {
    // The creation time never changes.
    connect(task, &DownloadTask::statusChanged, this,
            [this, task] { changed(task, {StatusRole}); });
}
