#pragma once

#include <QString>
#include <QtGlobal>

struct sqlite3;
struct sqlite3_stmt;

// A prepared statement with bound parameters; every failure throws TaskDatabaseError with
// SQLite's message.
class SqlStatement {
public:
    SqlStatement(sqlite3* db, const char* sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    // Parameters are numbered from 1, as in SQLite.
    SqlStatement& bind(int index, const QString& text);
    SqlStatement& bind(int index, qint64 value);

    // True while a row is available; false once the statement is done.
    bool step();
    // Runs a statement that gives no rows.
    void run();

    QString text(int column) const;
    qint64 integer(int column) const;

private:
    void check(int code) const;

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};
