/*
 * Sends log lines to the sink, with every URL in them cut to scheme, host, port and path.
 */
#include "util/Log.h"

#include <atomic>
#include <cctype>
#include <utility>

namespace dlengine::log {

namespace {
// Atomic, so setSink and write may run on different threads.
std::atomic<DlengineLogSink> theSink{nullptr};

bool endsUrl(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '"' || c == '\'' || c == '>' ||
           c == ')';
}

// What follows "scheme://": the host (and port) without user info, and the path without query
// or fragment.
std::pair<std::string_view, std::string_view> hostAndPath(std::string_view rest) {
    // The authority ends at the first '/', '?' or '#'. For "u:p@host:8080/a?b" the result is
    // "host:8080" and "/a".
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    std::string_view path = rest.substr(authority.size());
    // The last '@' is used, so user info that contains '@' is removed whole.
    if (const size_t userInfo = authority.rfind('@'); userInfo != std::string_view::npos) {
        authority.remove_prefix(userInfo + 1);
    }
    return {authority, path.substr(0, path.find_first_of("?#"))};
}
}  // namespace

void setSink(DlengineLogSink sink) noexcept {
    theSink.store(sink);
}

void write(int32_t level, std::string_view text) noexcept {
    const DlengineLogSink sink = theSink.load();
    if (sink == nullptr) {
        return;
    }
    try {
        const std::string line = withoutSecrets(text);
        sink(level, line.c_str());
    } catch (...) {
        // Logging never takes the engine down.
    }
}

std::string withoutSecrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const size_t scheme = text.find("://", at);
        if (scheme == std::string_view::npos) {
            break;
        }
        size_t end = scheme + 3;
        // A URL ends at whitespace, a quote, '>' or ')', the usual ends of a URL inside text.
        while (end < text.size() && !endsUrl(text[end])) {
            ++end;
        }
        const auto [host, path] = hostAndPath(text.substr(scheme + 3, end - scheme - 3));
        // The text before the URL and its scheme is copied as it is; only the part after "://" is
        // cut.
        out.append(text.substr(at, scheme + 3 - at));
        out.append(host);
        out.append(path);
        at = end;
    }
    out.append(text.substr(at));
    return out;
}

std::string siteOf(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        // Without a scheme the whole string is read as what follows "://".
        return std::string(hostAndPath(url).first);
    }
    return std::string(url.substr(0, scheme + 3)) +
           std::string(hostAndPath(url.substr(scheme + 3)).first);
}

}  // namespace dlengine::log
