// One prepared statement; binds by position from 1, steps, reads columns from 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace dlengine {

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, std::string_view text);
    SqliteStatement& bind(int index, int64_t value);
    SqliteStatement& bindOrNull(int index, const std::optional<std::string>& text);
    // True while a row is available; throws EngineError on failure.
    bool step();
    // Runs a statement that returns no rows and readies it for new bindings.
    void run();

    std::string text(int column) const;
    int64_t integer(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace dlengine
