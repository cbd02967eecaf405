// Keeps a metadata fetch's connections open until its torrent starts downloading. Once the
// metadata is in, a fetch wants no piece, so libtorrent would close its connections to seeds as
// redundant (and seeds would close theirs to it); the task that usually follows would then
// connect afresh: one more handshake, and from a peer without uTP one more uTP time-out. This
// touches only the torrent it is added to, never the session's settings.
#pragma once

#include <libtorrent/extensions.hpp>

#include <functional>
#include <memory>

namespace dlengine::bt {

class PeerKeeper {
public:
    using Factory = std::function<std::shared_ptr<lt::torrent_plugin>(const lt::torrent_handle&,
                                                                      lt::client_data_t)>;
    // For add_torrent_params::extensions.
    static Factory extension();
};

}  // namespace dlengine::bt
