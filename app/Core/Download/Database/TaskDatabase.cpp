/*
 * Keeps the download task list in an SQLite file. Every call is posted to one DatabaseThread, so
 * calls run in posting order and each public method returns a QFuture. The Connection holds the
 * handle, path and open report, and the jobs share it through a shared pointer. open must be
 * queued first; until it succeeds, other calls throw "not open". Opening gives an empty file the
 * table and moves a damaged or foreign file aside before recreating it. A later version's file is
 * opened read-only and refused for writes.
 */
#include "Core/Download/Database/TaskDatabase.h"

#include "Core/Download/Database/DatabaseThread.h"
#include "Core/Download/Database/SqlStatement.h"
#include "Core/Download/Database/TaskDatabaseError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <type_traits>

namespace {

// The table as the file format has it, two blanks before "savepath" included.
const QByteArray createStatement =
    "CREATE TABLE " + TaskDatabase::tableName.toUtf8() +
    " (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, infohash TEXT, url TEXT,  savepath TEXT, "
    "createAt INTEGER, status TEXT, source TEXT)";

// Runs SQL without rows; the error text prefers sqlite3_exec's own message, which is freed before
// the throw.
void exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw TaskDatabaseError(text);
    }
}

// A file locked by another connection is waited on this long before SQLITE_BUSY comes back.
constexpr int busyTimeoutMs = 2000;

// The columns this build reads and writes.
const char* const columnsProbe =
    "SELECT id, name, infohash, url, savepath, createAt, status, source FROM downloads LIMIT 0";

sqlite3* openHandle(const QString& file, int flags) {
    sqlite3* opened = nullptr;
    const int code = sqlite3_open_v2(QFile::encodeName(file).constData(), &opened, flags, nullptr);
    if (code != SQLITE_OK) {
        const std::string message = opened ? sqlite3_errmsg(opened) : sqlite3_errstr(code);
        // The open can leave a handle even on failure; closing it here leaves nothing behind.
        sqlite3_close(opened);
        throw TaskDatabaseError(message, code & 0xff);
    }
    sqlite3_busy_timeout(opened, busyTimeoutMs);
    return opened;
}

// fine is ready, empty was never set up, newer belongs to a later client, and unusable is to be
// moved aside.
enum class Verdict { fine, empty, newer, unusable };

// What the file holds. A lock held too long, or any failure but damage, is thrown: such a
// file is not the client's to move.
Verdict inspect(sqlite3* db) {
    try {
        SqlStatement version(db, "PRAGMA user_version");
        const qint64 current = version.step() ? version.integer(0) : 0;
        // Checked before the damage scan, so a later client's file is kept as it is.
        if (current > TaskDatabase::dbVersion) return Verdict::newer;
        SqlStatement check(db, "PRAGMA quick_check(1)");
        // quick_check(1) stops at the first problem; any first row other than "ok" counts as
        // damage.
        if (!check.step() || check.text(0) != QLatin1String("ok")) return Verdict::unusable;
        SqlStatement tables(db, "SELECT count(*) FROM sqlite_master");
        const qint64 objects = tables.step() ? tables.integer(0) : 0;
        // Version 0 is a file never set up; one with tables in it is not this client's.
        if (current == 0) return objects == 0 ? Verdict::empty : Verdict::unusable;
    } catch (const TaskDatabaseError& e) {
        // Only these two codes mean damage; a busy or I/O failure is passed on and the file stays
        // where it is.
        if (e.code() == SQLITE_NOTADB || e.code() == SQLITE_CORRUPT) return Verdict::unusable;
        throw;
    }
    sqlite3_stmt* probe = nullptr;
    // LIMIT 0 with the full column list: preparing fails if the table or any column is missing,
    // and no row is read.
    const int code = sqlite3_prepare_v2(db, columnsProbe, -1, &probe, nullptr);
    sqlite3_finalize(probe);
    // A lock is thrown rather than taken for damage, which would move the file.
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        throw TaskDatabaseError(sqlite3_errmsg(db), code);
    return code == SQLITE_OK ? Verdict::fine : Verdict::unusable;
}

// Moves the file (and its journal) to a free timestamped name beside it; gives that name.
QString setAside(const QString& file) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = file + QStringLiteral(".damaged-") + stamp;
    // If the stamped name is taken, "-1", "-2" and so on are added until a free name is found.
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = file + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(file, target))
        throw TaskDatabaseError("the damaged task database cannot be moved aside");
    // The journal files go with the file, so none is left beside the new one; their rename results
    // are not checked.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        if (QFileInfo::exists(file + QLatin1String(suffix)))
            QFile::rename(file + QLatin1String(suffix), target + QLatin1String(suffix));
    return target;
}

// SQLite would create the file with the umask's rights; the task list is the user's own.
void createUserOnly(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // O_EXCL leaves an existing file alone; a new one gets 0600, further limited by the umask.
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd >= 0) ::close(fd);
}

}  // namespace

// The state every queued job shares; the jobs use it on the database thread, while isOpen and
// openReport read open and report from the caller's.
struct TaskDatabase::Connection {
    sqlite3* db = nullptr;
    QString path;
    TaskDatabase::OpenReport report;
    // Atomic because isOpen reads it from another thread; openFile stores it last.
    std::atomic<bool> open = false;

    // Closing a null handle does nothing, so a connection that never opened needs no check.
    ~Connection() { sqlite3_close(db); }

    sqlite3* handle() const {
        if (!db) throw TaskDatabaseError("the task database is not open");
        return db;
    }

    // A newer version's file is never changed.
    sqlite3* writable() const {
        if (report.condition == TaskDatabase::Condition::newer)
            throw TaskDatabaseError(
                "the task database is of a newer version of the client: it is not changed");
        return handle();
    }

    void openFile(const QString& file) {
        if (db) {
            // Opening the same path again does nothing; a different path throws.
            if (file == path) return;
            throw TaskDatabaseError("the task database is already open at another path");
        }
        const bool existed = QFileInfo::exists(file);
        // Created here first so the file has user-only rights before SQLite opens it.
        if (!existed) createUserOnly(file);
        TaskDatabase::OpenReport found{
            existed ? TaskDatabase::Condition::usable : TaskDatabase::Condition::created, {}};
        sqlite3* opened = openHandle(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        try {
            switch (inspect(opened)) {
                case Verdict::newer:
                    sqlite3_close(std::exchange(opened, nullptr));
                    // Reopened read-only, so this handle cannot write to a later client's file.
                    opened = openHandle(file, SQLITE_OPEN_READONLY);
                    found.condition = TaskDatabase::Condition::newer;
                    break;
                case Verdict::unusable:
                    sqlite3_close(std::exchange(opened, nullptr));
                    // The report keeps the name the old file was moved to.
                    found = {TaskDatabase::Condition::setAside, setAside(file)};
                    createUserOnly(file);
                    opened = openHandle(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
                    // The fresh file gets the table and version just as an empty one does.
                    initialise(opened);
                    break;
                case Verdict::empty:
                    initialise(opened);
                    break;
                case Verdict::fine:
                    break;
            }
        } catch (...) {
            // On any failure the handle is closed and db stays null, so later calls throw "not
            // open" and the report is unchanged.
            sqlite3_close(opened);
            throw;
        }
        // Set only after every step has passed, with open stored last.
        db = opened;
        path = file;
        report = found;
        open = true;
    }

    // A new file gets the table and version 5.
    static void initialise(sqlite3* db) {
        // IMMEDIATE takes the write lock at the start, so the table and the version commit
        // together or not at all.
        exec(db, "BEGIN IMMEDIATE");
        try {
            exec(db, createStatement.constData());
            // The version is written only together with the table, so version 0 keeps meaning a
            // file never set up.
            exec(db, ("PRAGMA user_version = " + QByteArray::number(dbVersion)).constData());
            exec(db, "COMMIT");
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    QList<TaskRow> load() const {
        SqlStatement select(handle(),
                            "SELECT id, name, infohash, url, savepath, createAt, status, source "
                            "FROM downloads");
        QList<TaskRow> rows;
        while (select.step()) {
            rows.append(TaskRow{.id = select.integer(0),
                                .name = select.text(1),
                                .infohash = select.text(2),
                                .url = select.text(3),
                                .savepath = select.text(4),
                                .createAt = select.integer(5),
                                .status = select.text(6),
                                .source = select.text(7)});
        }
        return rows;
    }

    // id is left out, so AUTOINCREMENT gives each row a new id.
    qint64 insert(const TaskRow& row) const {
        SqlStatement(writable(),
                     "INSERT OR REPLACE INTO downloads "
                     "(name, infohash, url, savepath, createAt, status, source) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)")
            .bind(1, row.name)
            .bind(2, row.infohash)
            .bind(3, row.url)
            .bind(4, row.savepath)
            .bind(5, row.createAt)
            .bind(6, row.status)
            .bind(7, row.source)
            .run();
        // The id of this insert; only the database thread uses the connection, so no other insert
        // comes between.
        return sqlite3_last_insert_rowid(db);
    }

    void update(qint64 id, const QString& name, const QString& status,
                const QString& savepath) const {
        // Only these three columns change; url, infohash, createAt and source keep their stored
        // values.
        SqlStatement(writable(),
                     "UPDATE downloads SET name = ?, status = ?, savepath = ? WHERE id = ?")
            .bind(1, name)
            .bind(2, status)
            .bind(3, savepath)
            .bind(4, id)
            .run();
    }

    void remove(qint64 id) const {
        SqlStatement(writable(), "DELETE FROM downloads WHERE id = ?").bind(1, id).run();
    }

    void clear() const { SqlStatement(writable(), "DELETE FROM downloads").run(); }

    qint64 store(const TaskRowId& rowId, const TaskRow& row) const {
        // A stored row is updated in place. An unstored one is inserted and its new id recorded
        // through rowId, so the next store updates it.
        if (rowId.isStored()) {
            update(rowId.value(), row.name, row.status, row.savepath);
            return rowId.value();
        }
        const qint64 id = insert(row);
        rowId.set(id);
        return id;
    }

    void storeAll(const QList<std::pair<TaskRowId, TaskRow>>& rows) const {
        // writable() is checked before BEGIN, so a newer file fails without opening a transaction.
        exec(writable(), "BEGIN IMMEDIATE");
        try {
            // One transaction: a failure at any row rolls back every row of the batch.
            for (const auto& [rowId, row] : rows) store(rowId, row);
            exec(db, "COMMIT");
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
};

namespace {

// Queues `work` on the database thread; its result or its exception finishes the future.
template <class Work>
auto post(DatabaseThread& thread, Work work) {
    using T = std::invoke_result_t<Work>;
    // Shared because the job is stored in a std::function, which must be copyable, and QPromise is
    // not.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    // Started before queueing, so the future reports itself as running from the start.
    promise->start();
    thread.post([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                work();
            } else {
                promise->addResult(work());
            }
        } catch (...) {
            // The exception is stored in the future and rethrown to whoever reads its result.
            promise->setException(std::current_exception());
        }
        // Finished on every path, so an awaiter always resumes.
        promise->finish();
    });
    return future;
}

}  // namespace

// The connection is shared with every queued job, so it lasts through the thread's final job.
TaskDatabase::TaskDatabase()
    : m_thread(std::make_unique<DatabaseThread>()), m_connection(std::make_shared<Connection>()) {}

// The thread goes first: it runs what is queued while the connection is still there.
TaskDatabase::~TaskDatabase() {
    m_thread.reset();
}

QString TaskDatabase::dbPath(const QString& folder) {
    return QDir(folder).filePath("_downloads.db");
}

QFuture<void> TaskDatabase::open(const QString& path) {
    return post(*m_thread, [c = m_connection, path] { c->openFile(path); });
}

bool TaskDatabase::isOpen() const {
    // True only after openFile has succeeded; a failed open leaves it false.
    return m_connection->open;
}

TaskDatabase::OpenReport TaskDatabase::openReport() const {
    // A copy; it describes the file only once open's future has finished.
    return m_connection->report;
}

QFuture<QList<TaskRow>> TaskDatabase::load() {
    return post(*m_thread, [c = m_connection] { return c->load(); });
}

QFuture<qint64> TaskDatabase::store(const TaskRowId& rowId, const TaskRow& row) {
    return post(*m_thread, [c = m_connection, rowId, row] { return c->store(rowId, row); });
}

QFuture<void> TaskDatabase::storeAll(QList<std::pair<TaskRowId, TaskRow>> rows) {
    // The list taken by value is moved into the job.
    return post(*m_thread, [c = m_connection, rows = std::move(rows)] { c->storeAll(rows); });
}

QFuture<void> TaskDatabase::remove(const TaskRowId& rowId) {
    return post(*m_thread, [c = m_connection, rowId] {
        // A row that was never stored has nothing to delete.
        if (rowId.isStored()) c->remove(rowId.value());
    });
}

QFuture<qint64> TaskDatabase::insert(const TaskRow& row) {
    return post(*m_thread, [c = m_connection, row] { return c->insert(row); });
}

QFuture<void> TaskDatabase::update(qint64 id, const QString& name, const QString& status,
                                   const QString& savepath) {
    return post(*m_thread, [c = m_connection, id, name, status, savepath] {
        c->update(id, name, status, savepath);
    });
}

QFuture<void> TaskDatabase::remove(qint64 id) {
    return post(*m_thread, [c = m_connection, id] { c->remove(id); });
}

QFuture<void> TaskDatabase::clear() {
    return post(*m_thread, [c = m_connection] { c->clear(); });
}

QFuture<void> TaskDatabase::drain() {
    // An empty job: its future finishes once everything posted before it has run.
    return post(*m_thread, [] {});
}
