#pragma once

#include <stdexcept>
#include <string>

// A failed open, query or write of the task database; what() carries SQLite's message.
class TaskDatabaseError : public std::runtime_error {
public:
    explicit TaskDatabaseError(const std::string& what) : std::runtime_error(what) {}
};
