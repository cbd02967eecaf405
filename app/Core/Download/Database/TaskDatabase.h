#pragma once

#include "Core/Download/Database/TaskRow.h"
#include "Core/Download/Database/TaskRowId.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

class DatabaseThread;

// The task database "_downloads.db". One worker thread owns the one SQLite connection and runs
// the jobs in the order they were queued, so writes never race. Every call queues its job at
// once and returns a future; `co_await` it for the result. A failed job finishes its future
// with TaskDatabaseError, which the awaiting caller receives.
class TaskDatabase {
public:
    inline static const QString tableName = QStringLiteral("downloads");
    static constexpr int dbVersion = 5;

    TaskDatabase();
    // Finishes the queued jobs and closes the connection.
    ~TaskDatabase();
    TaskDatabase(const TaskDatabase&) = delete;
    TaskDatabase& operator=(const TaskDatabase&) = delete;

    // "_downloads.db" beside the executable when that folder is writable, else in the per-user
    // data folder.
    static QString dbPath(const QString& folder);

    // What open() found at the path.
    enum class Condition {
        usable,    // an existing file, used as it is
        created,   // no file: a new one
        setAside,  // a file that cannot be used (not a database, damaged, an odd schema): kept
                   // under another name, and a new one made in its place
        newer,     // a newer version's file: read, never written (every write fails)
    };
    struct OpenReport {
        Condition condition = Condition::usable;
        QString setAsidePath;  // where the unusable file went
    };

    // Opens the file, creating it user-only with the table and schema version 5 when it is new.
    // A usable file is opened without change; a file that cannot be used is moved aside first.
    // Waits up to two seconds for a lock another connection holds. A second open of the open
    // path does nothing.
    QFuture<void> open(const QString& path);
    bool isOpen() const;
    // What the open found; read it once the open's future has finished.
    OpenReport openReport() const;

    // Every row, in the table's own order.
    QFuture<QList<TaskRow>> load();

    // Writes a task: inserts its row when `rowId` has none yet (and fills `rowId` in), else
    // updates name, status and savepath of that row. Gives the row's id.
    QFuture<qint64> store(const TaskRowId& rowId, const TaskRow& row);
    // Stores many tasks as store() does, in one transaction: all or none.
    QFuture<void> storeAll(QList<std::pair<TaskRowId, TaskRow>> rows);
    // Removes the task's row; a store still queued before it is finished first.
    QFuture<void> remove(const TaskRowId& rowId);

    // The plain row operations behind store and remove.
    QFuture<qint64> insert(const TaskRow& row);
    QFuture<void> update(qint64 id, const QString& name, const QString& status,
                         const QString& savepath);
    QFuture<void> remove(qint64 id);

    // Deletes every row.
    QFuture<void> clear();
    // Finishes when every job queued before it has run (the quit path waits for it).
    QFuture<void> drain();

private:
    std::unique_ptr<DatabaseThread> m_thread;
    struct Connection;
    std::shared_ptr<Connection> m_connection;
};
