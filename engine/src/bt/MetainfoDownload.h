// Fetches a .torrent file over http(s), bounded in size and time.
#pragma once

#include <string>

#include "Backend.h"

namespace dlengine::bt {

class MetainfoDownload {
public:
    static constexpr long kMaxBytes = 10'000'000;  // libtorrent's own limit for metainfo

    // The body; throws EngineError when the fetch fails, the server refuses or the body is
    // too large.
    static std::string fetch(const std::string& url, const BackendSettings& settings);
};

}  // namespace dlengine::bt
