/*
 * Every call is passed to one shared BtSession. resolve builds torrent parameters from the
 * request, lets the session supply the metadata, and describes the torrent's files from it; open
 * gives each transfer its own reference to the session.
 */
#include "bt/BtBackend.h"

#include "bt/BtSession.h"
#include "bt/BtTransfer.h"
#include "bt/TorrentLayout.h"
#include "bt/TorrentSource.h"

namespace dlengine::bt {

BtBackend::BtBackend(const BtOptions& options) : session_(std::make_shared<BtSession>(options)) {}

BtBackend::~BtBackend() = default;

void BtBackend::setListenPort(int port) {
    session_->setListenPort(port);
}

int BtBackend::listenPort() const {
    return session_->listenPort();
}

void BtBackend::setProxy(const model::ProxyConfig& proxy) {
    session_->setProxy(proxy);
}

void BtBackend::cancel() {
    session_->cancel();
}

bool BtBackend::handles(const model::Request& req) const {
    return TorrentSource::recognises(req.url);
}

model::Resource BtBackend::resolve(const model::Request& req, const BackendSettings& settings) {
    std::vector<std::string> added;
    // added receives the trackers taken from the request, so the session can drop them again if
    // the torrent turns out to be private.
    lt::add_torrent_params source = TorrentSource::fromRequest(req, settings, {}, &added);
    const lt::add_torrent_params params = session_->withMetadata(std::move(source), added);
    return TorrentLayout(params.ti).resource();
}

std::unique_ptr<Transfer> BtBackend::open(const TransferSpec& spec) {
    // Each transfer shares ownership, so the session outlives the backend while transfers remain.
    return std::make_unique<BtTransfer>(session_, spec);
}

}  // namespace dlengine::bt
