/*
 * Gathers the header lines libcurl hands to `onLine` into a map with lower-case keys, and parses
 * Content-Range values. Each status line clears the map, so after redirects or interim replies
 * only the last response's fields remain. A field that repeats keeps its last value.
 */
#include "http/ResponseHeaders.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace dlengine {

namespace {

bool readNumber(std::string_view& s, int64_t& out) {
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // `from_chars` accepts a leading minus for signed types, so negatives are refused here.
    // Overflow also fails. On success only the digits are consumed.
    if (ec != std::errc{} || out < 0) {
        return false;
    }
    s.remove_prefix(static_cast<size_t>(ptr - s.data()));
    return true;
}

bool skip(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) {
        return false;
    }
    s.remove_prefix(1);
    return true;
}

}  // namespace

size_t ResponseHeaders::onLine(char* data, size_t size, size_t count, void* self) {
    // No exception may cross libcurl's frames: a line that cannot be kept ends the transfer.
    try {
        static_cast<ResponseHeaders*>(self)->add(std::string_view(data, size * count));
        return size * count;
    } catch (const std::exception&) {
        return 0;
    }
}

void ResponseHeaders::add(std::string_view text) {
    ResponseHeaders& h = *this;
    const std::string line(text);
    if (line.rfind("HTTP/", 0) == 0) {
        h.fields_.clear();
    }
    const auto colon = line.find(':');
    // Lines without a colon, such as the status line and the blank end line, add nothing.
    if (colon != std::string::npos) {
        std::string key = line.substr(0, colon);
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const auto start = line.find_first_not_of(" \t", colon + 1);
        // This also trims the CR LF that libcurl leaves on each line; a value of only blanks is
        // stored as "".
        const auto end = line.find_last_not_of(" \t\r\n");
        h.fields_[key] =
            start == std::string::npos || end < start ? "" : line.substr(start, end - start + 1);
    }
}

std::string ResponseHeaders::get(const std::string& key) const {
    const auto it = fields_.find(key);
    return it == fields_.end() ? "" : it->second;
}

std::optional<ContentRange> ContentRange::parse(std::string_view s) {
    constexpr std::string_view unit = "bytes ";
    if (s.substr(0, unit.size()) != unit) {
        return std::nullopt;
    }
    s.remove_prefix(unit.size());
    ContentRange r;
    // Example: "bytes 0-499/1000" gives first 0, last 499, total 1000. A range that is reversed,
    // has trailing text, or ends at or past the total is refused.
    if (!readNumber(s, r.first) || !skip(s, '-') || !readNumber(s, r.last) || r.last < r.first ||
        !skip(s, '/')) {
        return std::nullopt;
    }
    if (s == "*") {
        return r;
    }
    if (!readNumber(s, r.total) || !s.empty() || r.last >= r.total) {
        return std::nullopt;
    }
    return r;
}

}  // namespace dlengine
