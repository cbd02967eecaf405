#pragma once

#include "Core/Download/LibDlengine/api/model/Task.h"

#include <QHash>
#include <QList>
#include <QString>

// One answer of the engine's task list with its tasks indexed by key, built off the UI thread
// and shared by every task that one refresh serves.
class TaskSnapshot {
public:
    explicit TaskSnapshot(QList<api::Task> tasks);

    // The first engine task of that key, or nullptr.
    const api::Task* find(const QString& key) const;
    const QList<api::Task>& tasks() const { return m_tasks; }

    // BitTorrent tasks go by their lower-case info hash, whatever the request was made from
    // (magnet link, bare hash, a local .torrent); other tasks by their request URL.
    static QString keyOf(const api::Task& task);

private:
    QList<api::Task> m_tasks;
    QHash<QString, qsizetype> m_byKey;
};
