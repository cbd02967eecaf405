// GET of one http(s) URL (tracker lists for the client, .torrent files): few redirects, bounded
// time and size.
#pragma once

#include <string>

#include "Backend.h"

namespace dlengine {

struct ProxyReply {
    long status = 0;
    std::string body;
    std::string contentType;
};

class ProxyFetch {
public:
    static constexpr long maxRedirects = 5;
    static constexpr long timeoutSeconds = 30;
    static constexpr size_t maxBytes = 16u << 20;

    // Throws EngineError for a URL that is not http(s), a body over maxBody bytes and when no
    // reply comes.
    static ProxyReply get(const std::string& url, const BackendSettings& settings,
                          size_t maxBody = maxBytes);
};

}  // namespace dlengine
