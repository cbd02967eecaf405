/*
 * Wraps one SQLite prepared statement. The constructor prepares it, the bind calls fill its
 * parameters in a chain, step or run executes it, and text and integer read the current row. Every
 * SQLite failure becomes an EngineError with the connection's latest message.
 */
#include "store/SqliteStatement.h"

#include <sqlite3.h>

#include "EngineError.h"

namespace dlengine {

namespace {

[[noreturn]] void fail(sqlite3* db) {
    throw EngineError(std::string("store: ") + sqlite3_errmsg(db));
}

}  // namespace

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    // The length is passed, so sql need not end in a NUL. A throw here skips the destructor.
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK) {
        fail(db_);
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end before the statement runs.
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(db_);
    }
    return *this;
}

SqliteStatement& SqliteStatement::bindOrNull(int index, const std::optional<std::string>& text) {
    if (text) return bind(index, std::string_view(*text));
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) {
        fail(db_);
    }
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) {
        fail(db_);
    }
    return *this;
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Any other code throws, including SQLITE_BUSY once the busy timeout has run out.
    fail(db_);
}

void SqliteStatement::run() {
    while (step()) {
    }
    // Resetting and clearing the bindings lets the same statement run again.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::string SqliteStatement::text(int column) const {
    const auto* p = sqlite3_column_text(stmt_, column);
    // A NULL column reads as an empty string; the byte count keeps embedded NUL bytes.
    return p == nullptr ? std::string()
                        : std::string(reinterpret_cast<const char*>(p),
                                      static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

}  // namespace dlengine
