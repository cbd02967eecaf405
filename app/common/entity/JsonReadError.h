#pragma once

#include <stdexcept>
#include <string>

// A stored or received record that does not have the expected shape.
class JsonReadError : public std::runtime_error {
public:
    explicit JsonReadError(const std::string& what) : std::runtime_error(what) {}
};
