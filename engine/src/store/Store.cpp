/*
 * Keeps the engine's SQLite file. The constructor checks an existing file page by page, creates a
 * new one owner-only, refuses a newer schema, then creates the tables and the trigger that drops a
 * removed task's metadata. Each public method takes mutex_ and runs one statement or one
 * transaction on the single connection. Private insert, update and transaction expect that lock to
 * be held already. setAside renames a damaged file and its journals so that a fresh store can be
 * made.
 */
#include "store/Store.h"

#include <sqlite3.h>

#include <fstream>

#include "EngineError.h"
#include "store/SqliteStatement.h"
#include "store/StoreDamaged.h"
#include "util/Clock.h"

namespace dlengine {

Store::Store(const std::filesystem::path& file) {
    // The rows hold the API's configuration and every task's links: the user's alone. SQLite
    // gives its journal files the database file's mode. The folder is the user's (often the
    // download folder) and keeps the mode the user gave it.
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status does not follow links, so a symlink at the path counts as not a regular file
    // and is refused.
    const fs::file_status status = fs::symlink_status(file, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        throw StoreDamaged("store: " + file.string() + " is not a file");
    }
    if (fs::exists(status)) {
        checkIntact(file);
    } else {
        // An empty file is created first so that its mode can be set before SQLite writes any
        // data. SQLite treats an empty file as a new database.
        std::ofstream{file};
    }
    // A failure to set the mode is ignored through ec; the open goes on.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
    if (sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can give a handle even when it fails, so it is read and then closed. A
        // null handle means SQLite could not allocate one.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw EngineError("store: cannot open " + file.string() + ": " + message);
    }
    // Another connection's lock is retried for up to 5000 ms before a statement fails with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 5000);
    try {
        // A newer engine may have changed what the rows mean: refuse rather than misread them.
        const int64_t found = userVersion();
        // A new file reads as user_version 0, so it passes this check and gets the current version
        // below.
        if (found > schemaVersion) {
            throw EngineError("store: " + file.string() +
                              " was written by a newer engine (schema " + std::to_string(found) +
                              "; this engine reads up to " + std::to_string(schemaVersion) + ")");
        }
        exec("PRAGMA journal_mode=WAL");
        // The rows are read once, at the start, and a write touches a few pages: SQLite's
        // default page cache (2 MB) would mostly keep a copy of the file, about 1.6 KB a task.
        exec("PRAGMA cache_size = -256");
        exec(
            "CREATE TABLE IF NOT EXISTS config (id INTEGER PRIMARY KEY CHECK (id = 1), json TEXT "
            "NOT NULL)");
        exec(
            "CREATE TABLE IF NOT EXISTS tasks (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT "
            "NULL UNIQUE, "
            "meta TEXT NOT NULL, status TEXT NOT NULL, target TEXT NOT NULL, state TEXT NOT NULL, "
            "downloaded INTEGER NOT NULL, used INTEGER NOT NULL, created_at INTEGER NOT NULL, "
            "updated_at INTEGER NOT NULL)");
        exec(
            "CREATE TABLE IF NOT EXISTS resolves (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT "
            "NOT NULL UNIQUE, "
            "json TEXT NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS metadata (id TEXT PRIMARY KEY, data BLOB NOT NULL)");
        // Deleting a task row also deletes its metadata row, so removeTask needs no second
        // statement.
        exec(
            "CREATE TRIGGER IF NOT EXISTS metadata_of_removed_task AFTER DELETE ON tasks BEGIN "
            "DELETE FROM metadata WHERE id = old.id; END");
        // The version is written only after every table exists, and only when it rises. A store at
        // the current version is left untouched.
        if (found < schemaVersion) {
            exec(("PRAGMA user_version = " + std::to_string(schemaVersion)).c_str());
        }
    } catch (const StoreDamaged&) {
        sqlite3_close(db_);
        throw;
    } catch (const EngineError& ex) {
        // The mask takes SQLite's primary result code out of an extended one, so every NOTADB or
        // CORRUPT variant becomes StoreDamaged.
        const int code = sqlite3_errcode(db_) & 0xff;
        sqlite3_close(db_);
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) {
            throw StoreDamaged(ex.what());
        }
        throw;
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

void Store::checkIntact(const std::filesystem::path& file) {
    // Every page is read once, so that damage anywhere shows now and not in a later write (the
    // store holds a few KB a task). Read-only: a connection that may write would drop a
    // journal it cannot read, and the journal is kept with the damaged file.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        // A file this connection cannot open is not judged here. The read-write open in the
        // constructor reports the reason.
        return;  // the open that follows says why
    }
    sqlite3_busy_timeout(db, 5000);
    std::string found;
    try {
        SqliteStatement q(db, "PRAGMA quick_check");
        // quick_check returns the single row "ok" when every page reads; otherwise its first row
        // describes the damage.
        found = q.step() ? q.text(0) : std::string();
    } catch (const EngineError& ex) {
        const int code = sqlite3_errcode(db) & 0xff;
        sqlite3_close(db);
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) {
            throw StoreDamaged(ex.what());
        }
        // A failure other than damage, such as a busy file, does not count as damage; the normal
        // open then meets it.
        return;
    }
    sqlite3_close(db);
    if (found != "ok") {
        throw StoreDamaged("store: " + file.string() + " is damaged: " + found);
    }
}

std::filesystem::path Store::setAside(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    // The first 19 characters of isoTime are the date and time to the second. Removing ':' and '-'
    // leaves YYYYMMDDTHHMMSS, which can appear in a file name.
    std::string stamp = isoTime(nowMs()).substr(0, 19);  // 2024-10-01T10:00:00
    std::erase(stamp, ':');
    std::erase(stamp, '-');
    const std::string stem = file.stem().string() + "-damaged-" + stamp;
    fs::path kept;
    std::error_code ec;
    // The first name that does not exist wins. A second setAside in the same second gives
    // stem-damaged-stamp-1 plus the extension, then -2, and so on.
    for (int n = 0;; ++n) {
        kept = file.parent_path() / (stem + (n > 0 ? "-" + std::to_string(n) : std::string()) +
                                     file.extension().string());
        if (!fs::exists(fs::symlink_status(kept, ec))) {
            break;
        }
    }
    fs::rename(file, kept, ec);
    if (ec) {
        throw EngineError("store: cannot set " + file.string() + " aside: " + ec.message());
    }
    // SQLite finds a database's journal files by its name: they go with it.
    for (const char* journal : {"-wal", "-shm"}) {
        // Missing journal files give an error that is ignored, since a store need not have them.
        fs::rename(file.string() + journal, kept.string() + journal, ec);
    }
    return kept;
}

Store::~Store() {
    sqlite3_close(db_);
}

void Store::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw EngineError("store: " + message);
    }
}

int64_t Store::userVersion() {
    SqliteStatement q(db_, "PRAGMA user_version");
    return q.step() ? q.integer(0) : 0;
}

std::optional<std::string> Store::config() {
    std::lock_guard lock(mutex_);
    SqliteStatement q(db_, "SELECT json FROM config WHERE id = 1");
    if (!q.step()) {
        return std::nullopt;
    }
    return q.text(0);
}

void Store::setConfig(const std::string& json) {
    std::lock_guard lock(mutex_);
    // The fixed id 1 and the CHECK on the column keep the config table at one row, which this
    // upsert overwrites.
    SqliteStatement(
        db_,
        "INSERT INTO config (id, json) VALUES (1, ?1) ON CONFLICT (id) DO UPDATE SET json = ?1")
        .bind(1, json)
        .run();
}

std::vector<StoredTask> Store::tasks() {
    std::lock_guard lock(mutex_);
    SqliteStatement q(
        db_,
        "SELECT id, meta, status, target, state, downloaded, used, created_at, updated_at "
        "FROM tasks ORDER BY seq");
    std::vector<StoredTask> out;
    while (q.step()) {
        // Column positions follow the SELECT list: five text columns, then four integers.
        out.push_back(StoredTask{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4),
                                 q.integer(5), q.integer(6), q.integer(7), q.integer(8)});
    }
    return out;
}

void Store::insert(const StoredTask& t) {
    // The caller holds mutex_. A state of none is stored as an empty string because the column is
    // NOT NULL. A taken id breaks the UNIQUE constraint, and run throws.
    SqliteStatement(db_,
                    "INSERT INTO tasks (id, meta, status, target, state, downloaded, used, "
                    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, COALESCE(?5, ''), ?6, ?7, "
                    "?8, ?9)")
        .bind(1, t.id)
        .bind(2, t.meta)
        .bind(3, t.status)
        .bind(4, t.target)
        .bindOrNull(5, t.state)
        .bind(6, t.downloaded)
        .bind(7, t.usedMs)
        .bind(8, t.createdAt)
        .bind(9, t.updatedAt)
        .run();
}

void Store::insertTask(const StoredTask& task) {
    std::lock_guard lock(mutex_);
    insert(task);
}

void Store::insertTasks(const std::vector<StoredTask>& tasks) {
    std::lock_guard lock(mutex_);
    // One transaction: a failing row rolls back every row before it, and the pages are synced once
    // instead of once per row.
    transaction([&] {
        for (const StoredTask& t : tasks) {
            insert(t);
        }
    });
}

// The caller holds mutex_. The WHERE on id matches no row for a removed task, so the update is
// then a no-op. created_at is never rewritten.
void Store::update(const StoredTask& t) {
    // A row written without a state keeps the one it has.
    SqliteStatement(db_,
                    "UPDATE tasks SET meta = ?2, status = ?3, target = ?4, state = COALESCE(?5, "
                    "state), downloaded = ?6, used = ?7, updated_at = ?8 WHERE id = ?1")
        .bind(1, t.id)
        .bind(2, t.meta)
        .bind(3, t.status)
        .bind(4, t.target)
        .bindOrNull(5, t.state)
        .bind(6, t.downloaded)
        .bind(7, t.usedMs)
        .bind(8, t.updatedAt)
        .run();
}

void Store::updateTask(const StoredTask& task) {
    std::lock_guard lock(mutex_);
    update(task);
}

void Store::updateTasks(const std::vector<StoredTask>& tasks) {
    if (tasks.empty()) {
        return;  // most ticks have nothing to flush
    }
    std::lock_guard lock(mutex_);
    transaction([&] {
        for (const StoredTask& t : tasks) {
            update(t);
        }
    });
}

// BEGIN and COMMIT go through exec, so a failure of either throws EngineError.
void Store::transaction(const std::function<void()>& work) {
    exec("BEGIN");
    try {
        work();
        exec("COMMIT");
    } catch (...) {
        // The rollback's own result is ignored so that the first exception is the one rethrown.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Store::putTaskState(const std::string& id, const std::string& state) {
    std::lock_guard lock(mutex_);
    SqliteStatement(db_, "UPDATE tasks SET state = ?2 WHERE id = ?1")
        .bind(1, id)
        .bind(2, state)
        .run();
}

void Store::removeTask(const std::string& id) {
    std::lock_guard lock(mutex_);
    SqliteStatement(db_, "DELETE FROM tasks WHERE id = ?1").bind(1, id).run();
}

void Store::putTaskMetadata(const std::string& id, const std::string& data) {
    std::lock_guard lock(mutex_);
    SqliteStatement(db_,
                    "INSERT INTO metadata (id, data) VALUES (?1, ?2) ON CONFLICT (id) DO UPDATE "
                    "SET data = ?2")
        .bind(1, id)
        .bind(2, data)
        .run();
}

std::optional<std::string> Store::taskMetadata(const std::string& id) {
    return textOf("SELECT data FROM metadata WHERE id = ?1", id);
}

void Store::putResolve(const std::string& id, const std::string& json, size_t keep) {
    std::lock_guard lock(mutex_);
    transaction([&] {
        SqliteStatement(db_, "INSERT INTO resolves (id, json) VALUES (?1, ?2)")
            .bind(1, id)
            .bind(2, json)
            .run();
        // seq comes from AUTOINCREMENT and is never reused, so the newest keep rows are the
        // highest. With keep 3 and a newest seq of 10, rows up to 7 go and 8, 9 and 10 stay. With
        // keep 0 every row goes, the new one too.
        SqliteStatement(db_,
                        "DELETE FROM resolves WHERE seq <= (SELECT MAX(seq) FROM resolves) - ?1")
            .bind(1, static_cast<int64_t>(keep))
            .run();
    });
}

std::optional<std::string> Store::resolveResult(const std::string& id) {
    return textOf("SELECT json FROM resolves WHERE id = ?1", id);
}

std::optional<std::string> Store::textOf(const char* select, const std::string& id) {
    // taskMetadata and resolveResult take no lock themselves; this does.
    std::lock_guard lock(mutex_);
    SqliteStatement q(db_, select);
    q.bind(1, id);
    if (!q.step()) {
        return std::nullopt;
    }
    return q.text(0);
}

}  // namespace dlengine
