#include "bt/PeerKeeper.h"

#include <libtorrent/error_code.hpp>
#include <libtorrent/torrent_status.hpp>

#include <memory>

namespace dlengine::bt {

namespace {

// Both plugins run on libtorrent's network thread only; the torrent's peers share the flag.
struct Keeping {
    bool on = true;
};

class KeptPeer final : public lt::peer_plugin {
public:
    explicit KeptPeer(std::shared_ptr<Keeping> keeping) : keeping_(std::move(keeping)) {}

    // Only the closings for redundancy; a peer that fails or times out still goes.
    bool can_disconnect(const lt::error_code& ec) override {
        if (!keeping_->on) return true;
        return ec != lt::errors::upload_upload_connection &&
               ec != lt::errors::uninteresting_upload_peer && ec != lt::errors::torrent_finished;
    }

private:
    std::shared_ptr<Keeping> keeping_;
};

class KeptTorrent final : public lt::torrent_plugin {
public:
    std::shared_ptr<lt::peer_plugin> new_connection(const lt::peer_connection_handle&) override {
        return std::make_shared<KeptPeer>(keeping_);
    }
    // Its files chosen, the torrent downloads: from then on libtorrent decides as for any other.
    void on_state(lt::torrent_status::state_t state) override {
        if (state == lt::torrent_status::downloading) keeping_->on = false;
    }

private:
    std::shared_ptr<Keeping> keeping_ = std::make_shared<Keeping>();
};

}  // namespace

PeerKeeper::Factory PeerKeeper::extension() {
    return [](const lt::torrent_handle&, lt::client_data_t) {
        return std::make_shared<KeptTorrent>();
    };
}

}  // namespace dlengine::bt
