// The header fields of the last response of a libcurl transfer; a redirect starts a new set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dlengine {

class ResponseHeaders {
public:
    // A CURLOPT_HEADERFUNCTION; self is the ResponseHeaders.
    static size_t onLine(char* data, size_t size, size_t count, void* self);
    // The field's value with surrounding blanks removed; empty when absent. Keys are lower case.
    std::string get(const std::string& key) const;

private:
    void add(std::string_view line);

    std::map<std::string, std::string> fields_;
};

// "bytes first-last/total" of a 206 reply; total is -1 for "*".
struct ContentRange {
    int64_t first = 0;
    int64_t last = 0;
    int64_t total = -1;

    static std::optional<ContentRange> parse(std::string_view value);
};

}  // namespace dlengine
