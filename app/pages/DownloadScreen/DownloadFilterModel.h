#pragma once

#include "Core/Download/DownloadTask/DownloadStatus.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QSortFilterProxyModel>

// The tasks of one chip over the manager's task list, newest first. Filtering
// is dynamic: a task whose state leaves the chip's set leaves the rows at once,
// and a progress tick only changes its own row.
class DownloadFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the download controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // Statuses shown, or (excluding) the statuses left out.
    DownloadFilterModel(QList<DownloadStatus> statuses, bool excluding, QObject* parent = nullptr);

    int count() const { return rowCount(); }
    QObject* taskAt(int row) const;

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QList<DownloadStatus> m_statuses;
    bool m_excluding;
};
