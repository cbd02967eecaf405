/*
 * Wraps one prepared statement: the constructor prepares it, bind and step run it, and every
 * non-OK code becomes a TaskDatabaseError carrying SQLite's message.
 */
#include "Core/Download/Database/SqlStatement.h"

#include "Core/Download/Database/TaskDatabaseError.h"

#include <sqlite3.h>

SqlStatement::SqlStatement(sqlite3* db, const char* sql) : m_db(db) {
    // Length -1 reads the SQL up to its closing NUL.
    check(sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr));
}

SqlStatement::~SqlStatement() {
    sqlite3_finalize(m_stmt);
}

SqlStatement& SqlStatement::bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // TRANSIENT makes SQLite copy the bytes, since utf8 is destroyed when bind returns.
    check(sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

SqlStatement& SqlStatement::bind(int index, qint64 value) {
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

bool SqlStatement::step() {
    const int code = sqlite3_step(m_stmt);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    check(code);
    return false;
}

void SqlStatement::run() {
    while (step()) {
    }
}

QString SqlStatement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // A NULL column gives a null QString; the byte count keeps text with embedded NULs whole.
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column)) : QString();
}

qint64 SqlStatement::integer(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

void SqlStatement::check(int code) const {
    // The mask keeps the primary code, so 266 becomes 10.
    if (code != SQLITE_OK) throw TaskDatabaseError(sqlite3_errmsg(m_db), code & 0xff);
}
