// What a request names as a torrent: a magnet link, a bare info hash, or a .torrent file by
// local path or http(s) URL.
#pragma once

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/info_hash.hpp>
#include <libtorrent/torrent_info.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "Backend.h"

namespace dlengine::bt {

class TorrentSource {
public:
    static bool recognises(const std::string& url);
    // The torrent with the trackers of the request's extra and, unless it is known to be
    // private, of the settings; added lists the latter, which a magnet's torrent drops once its
    // metadata says it is private. With metadata (an info dictionary kept from before) it needs
    // no peer for it, nor the .torrent file if that is gone. Throws EngineError for a malformed
    // link or file.
    static lt::add_torrent_params fromRequest(const model::Request& req,
                                              const BackendSettings& settings,
                                              std::string_view metadata = {},
                                              std::vector<std::string>* added = nullptr);
    // Takes the added trackers out again when the metadata says the torrent is private: it
    // must announce to its own trackers only. True when it did.
    static bool dropIfPrivate(lt::add_torrent_params& params,
                              const std::vector<std::string>& added);
    static lt::add_torrent_params fromMetainfo(std::string_view bytes);
    // Resume data, with its metadata (an info dictionary) kept apart when it has none itself.
    static lt::add_torrent_params fromResumeData(std::string_view bytes,
                                                 std::string_view metadata = {});
    // The peers a magnet link names (x.pe); none for other links or a malformed one.
    static std::vector<lt::tcp::endpoint> linkPeers(const std::string& url);
    // The v1 hash as 40 hex digits; a v2-only torrent gives its 64-digit v2 hash.
    static std::string hashHex(const lt::info_hash_t& hashes);
    // Bounds for decoding what comes from outside.
    static lt::load_torrent_limits limits();
};

}  // namespace dlengine::bt
