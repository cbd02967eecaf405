#include "Core/Download/Database/TaskDatabase.h"

#include "Core/Download/Database/DatabaseThread.h"
#include "Core/Download/Database/SqlStatement.h"
#include "Core/Download/Database/TaskDatabaseError.h"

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

void exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw TaskDatabaseError(text);
    }
}

// SQLite would create the file with the umask's rights; the task list is the user's own.
void createUserOnly(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd >= 0) ::close(fd);
}

}  // namespace

struct TaskDatabase::Connection {
    sqlite3* db = nullptr;
    QString path;
    std::atomic<bool> open = false;

    ~Connection() { sqlite3_close(db); }

    sqlite3* handle() const {
        if (!db) throw TaskDatabaseError("the task database is not open");
        return db;
    }

    void openFile(const QString& file) {
        if (db) {
            if (file == path) return;
            throw TaskDatabaseError("the task database is already open at another path");
        }
        if (!QFileInfo::exists(file)) createUserOnly(file);
        sqlite3* opened = nullptr;
        const int code = sqlite3_open_v2(QFile::encodeName(file).constData(), &opened,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (code != SQLITE_OK) {
            const std::string message = opened ? sqlite3_errmsg(opened) : sqlite3_errstr(code);
            sqlite3_close(opened);
            throw TaskDatabaseError(message);
        }
        try {
            initialise(opened);
        } catch (...) {
            sqlite3_close(opened);
            throw;
        }
        db = opened;
        path = file;
        open = true;
    }

    // A file whose schema version is still 0 is new: it gets the table and version 5. Any
    // other file is used as it is.
    static void initialise(sqlite3* db) {
        SqlStatement version(db, "PRAGMA user_version");
        const qint64 current = version.step() ? version.integer(0) : 0;
        if (current != 0) return;
        exec(db, "BEGIN IMMEDIATE");
        try {
            exec(db, createStatement.constData());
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

    qint64 insert(const TaskRow& row) const {
        SqlStatement(handle(),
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
        return sqlite3_last_insert_rowid(db);
    }

    void update(qint64 id, const QString& name, const QString& status,
                const QString& savepath) const {
        SqlStatement(handle(),
                     "UPDATE downloads SET name = ?, status = ?, savepath = ? WHERE id = ?")
            .bind(1, name)
            .bind(2, status)
            .bind(3, savepath)
            .bind(4, id)
            .run();
    }

    void remove(qint64 id) const {
        SqlStatement(handle(), "DELETE FROM downloads WHERE id = ?").bind(1, id).run();
    }

    void clear() const { SqlStatement(handle(), "DELETE FROM downloads").run(); }
};

namespace {

// Queues `work` on the database thread; its result or its exception finishes the future.
template <class Work>
auto post(DatabaseThread& thread, Work work) {
    using T = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    thread.post([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                work();
            } else {
                promise->addResult(work());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

}  // namespace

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
    return m_connection->open;
}

QFuture<QList<TaskRow>> TaskDatabase::load() {
    return post(*m_thread, [c = m_connection] { return c->load(); });
}

QFuture<qint64> TaskDatabase::store(const TaskRowId& rowId, const TaskRow& row) {
    return post(*m_thread, [c = m_connection, rowId, row] {
        if (rowId.isStored()) {
            c->update(rowId.value(), row.name, row.status, row.savepath);
            return rowId.value();
        }
        const qint64 id = c->insert(row);
        rowId.set(id);
        return id;
    });
}

QFuture<void> TaskDatabase::remove(const TaskRowId& rowId) {
    return post(*m_thread, [c = m_connection, rowId] {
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
    return post(*m_thread, [] {});
}
