#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>

// The identity of a task's row, shared by every copy: a task keeps one and hands it to each
// store. The database thread fills it in when it inserts the row, so a second store queued
// before the first has finished updates that row instead of inserting another.
class TaskRowId {
public:
    // A task that has no row yet.
    TaskRowId();
    // A task loaded from the row `id`.
    explicit TaskRowId(qint64 id);

    // 0 while no row was inserted (or the insert is still queued).
    qint64 value() const;
    bool isStored() const { return value() > 0; }

private:
    friend class TaskDatabase;
    void set(qint64 id) const;

    std::shared_ptr<std::atomic<qint64>> m_id;
};
