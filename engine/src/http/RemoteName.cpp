/*
 * Derives a file name from a Content-Disposition header or from a URL. `parameter` splits the
 * header at semicolons outside quotes and returns one parameter's unquoted value.
 * `nameFromDisposition` prefers `filename*`, percent-decoded after its second apostrophe, over
 * `filename`. `nameFromUrl` takes the last non-empty path segment. Both pass the result through
 * `baseName`, so it never contains '/' or '\'.
 */
#include "http/RemoteName.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace dlengine {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percentDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Both hex digits must exist and be valid; otherwise the '%' is kept literally, so "%zz"
        // and a trailing "%4" stay as they are. Example: "a%20b" becomes "a b".
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A name given with folders keeps only its last component.
std::string baseName(std::string name) {
    // Both slash kinds count, so "dir\\x" and "dir/x" both give "x".
    const auto slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

// The value of one parameter (case-insensitive name) of a header, quotes removed.
std::optional<std::string> parameter(std::string_view header, std::string_view name) {
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = pos;
        bool quoted = false;
        // Inside quotes, a backslash skips the next character, so an escaped quote does not close
        // the string. This can push `end` past the size, hence the `min` below.
        for (; end < header.size(); ++end) {
            if (header[end] == '"') {
                quoted = !quoted;
            } else if (header[end] == '\\' && quoted) {
                ++end;
            } else if (header[end] == ';' && !quoted) {
                break;
            }
        }
        const std::string_view part = trim(header.substr(pos, std::min(end, header.size()) - pos));
        pos = end + 1;
        const auto eq = part.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trim(part.substr(0, eq));
        // Only the header side is lowered, so `name` must be passed in lower case. Lengths must
        // match, so "filename" does not match "filename*".
        if (!std::equal(key.begin(), key.end(), name.begin(), name.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            })) {
            continue;
        }
        std::string_view value = trim(part.substr(eq + 1));
        // Inside quotes, a backslash takes the next character literally; the bound keeps the
        // closing quote from being treated as escaped. Example: "a\"b" in quotes gives a"b.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            std::string out;
            for (size_t i = 1; i + 1 < value.size(); ++i) {
                if (value[i] == '\\' && i + 2 < value.size()) {
                    ++i;
                }
                out += value[i];
            }
            return out;
        }
        return std::string(value);
    }
    return std::nullopt;
}

}  // namespace

std::string nameFromDisposition(std::string_view header) {
    // The charset and language before the second apostrophe are ignored. Without two apostrophes,
    // `filename` is tried instead.
    if (const auto extended = parameter(header, "filename*")) {
        // charset'language'percent-encoded
        const auto first = extended->find('\'');
        const auto second =
            first == std::string::npos ? std::string::npos : extended->find('\'', first + 1);
        if (second != std::string::npos) {
            return baseName(percentDecode(std::string_view(*extended).substr(second + 1)));
        }
    }
    if (const auto plain = parameter(header, "filename")) {
        return baseName(*plain);
    }
    return {};
}

std::string nameFromUrl(std::string_view url) {
    const auto scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    // `npos` is the largest value, so `min` cuts at whichever of '?' or '#' comes first, or
    // nowhere.
    rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    std::string_view path = rest.substr(slash);
    // Trailing slashes are dropped, so ".../dir/" gives "dir". A path of only "/" ends empty and
    // yields an empty name.
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    // Decoding comes before `baseName`, so an encoded "%2F" also acts as a separator and is cut
    // off.
    return baseName(percentDecode(path.substr(path.find_last_of('/') + 1)));
}

}  // namespace dlengine
