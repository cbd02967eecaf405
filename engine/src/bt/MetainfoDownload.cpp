/*
 * Fetches a .torrent body through ProxyFetch with a cap of kMaxBytes. Fetch errors and any non-2xx
 * status are raised again as EngineError with one shared prefix.
 */
#include "bt/MetainfoDownload.h"

#include "EngineError.h"
#include "http/ProxyFetch.h"

namespace dlengine::bt {

std::string MetainfoDownload::fetch(const std::string& url, const BackendSettings& settings) {
    ProxyReply reply;
    try {
        reply = ProxyFetch::get(url, settings, static_cast<size_t>(kMaxBytes));
    } catch (const EngineError& e) {
        throw EngineError(std::string("cannot fetch the .torrent file: ") + e.what());
    }
    // Any status outside 200 to 299 fails, including 3xx.
    if (reply.status < 200 || reply.status >= 300) {
        throw EngineError("cannot fetch the .torrent file: HTTP " + std::to_string(reply.status));
    }
    return std::move(reply.body);
}

}  // namespace dlengine::bt
