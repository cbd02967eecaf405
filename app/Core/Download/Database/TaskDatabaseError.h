#pragma once

#include <stdexcept>
#include <string>

// A failed open, query or write of the task database; what() carries SQLite's message and
// code() SQLite's primary result code (0 when the failure is not SQLite's).
class TaskDatabaseError : public std::runtime_error {
public:
    explicit TaskDatabaseError(const std::string& what, int code = 0)
        : std::runtime_error(what), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};
