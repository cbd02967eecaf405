#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QHash>
#include <QList>

class DownloadTask;

// Every task of the run, in the order added, one row each. A change of one task emits
// dataChanged for its row when its status changes; only clearing the list resets it.
class DownloadTaskListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the DownloadManager")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // A row's delegate reads the rest off its task; the status and the creation time are what
    // the downloads page's filters sort and select by.
    enum Role {
        TaskRole = Qt::UserRole + 1,
        StatusRole,
        CreateAtRole,
    };
    Q_ENUM(Role)

    explicit DownloadTaskListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_tasks.size()); }
    const QList<DownloadTask*>& tasks() const { return m_tasks; }
    DownloadTask* taskAt(int row) const;
    int rowOf(const DownloadTask* task) const;
    // The first listed task with this engine key, or nullptr.
    DownloadTask* taskOfKey(const QString& engineKey) const { return m_byKey.value(engineKey); }

    void append(DownloadTask* task);
    void remove(DownloadTask* task);
    void clear();

signals:
    void countChanged();

private:
    void watch(DownloadTask* task);
    void changed(DownloadTask* task, const QList<int>& roles);
    void reindexFrom(qsizetype row);

    QList<DownloadTask*> m_tasks;
    QHash<const DownloadTask*, qsizetype> m_rows;
    QHash<QString, DownloadTask*> m_byKey;
};
