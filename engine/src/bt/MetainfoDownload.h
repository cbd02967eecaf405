// Fetches a .torrent file over http(s), bounded in size and time.
#pragma once

#include <string>

namespace dlengine::bt {

class MetainfoDownload {
public:
    static constexpr long kMaxBytes = 10'000'000;  // libtorrent's own limit for metainfo
    static constexpr long kTimeoutSeconds = 30;

    // The body; throws EngineError when the fetch fails or the body is too large.
    static std::string fetch(const std::string& url, const std::string& userAgent);
};

}  // namespace dlengine::bt
