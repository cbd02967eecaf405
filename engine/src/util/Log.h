// The engine's log: each line goes to the sink the client set with SetLogSink, else nowhere.
#pragma once

#include <string>
#include <string_view>

#include "dlengine/dlengine.h"

namespace dlengine::log {

void setSink(DlengineLogSink sink) noexcept;

// Hands `text` to the sink, each URL in it without user info, query or fragment. Never throws:
// a line that cannot be made is dropped.
void write(int32_t level, std::string_view text) noexcept;
inline void warning(std::string_view text) noexcept {
    write(DLENGINE_LOG_WARNING, text);
}
inline void error(std::string_view text) noexcept {
    write(DLENGINE_LOG_ERROR, text);
}

// `text` with every "scheme://" URL cut to its scheme, host, port and path.
std::string withoutSecrets(std::string_view text);
// `url` as "scheme://host:port" alone, for a URL whose path may hold a key (a tracker's).
std::string siteOf(std::string_view url);

}  // namespace dlengine::log
