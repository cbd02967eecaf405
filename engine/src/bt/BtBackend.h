// BitTorrent as a download protocol: magnet links, bare info hashes and .torrent files.
#pragma once

#include <chrono>
#include <memory>

#include "Backend.h"
#include "model/DownloaderConfig.h"

namespace dlengine::bt {

class BtSession;

struct BtOptions {
    int listenPort = 0;                        // 0: the OS chooses
    bool discovery = true;                     // DHT, local service discovery, UPnP and NAT-PMP
    bool loopbackOnly = false;                 // listen on 127.0.0.1 only
    std::chrono::seconds metadataTimeout{50};  // a resolve gives up after this
    model::ProxyConfig proxy;                  // trackers and peers go through it when enabled
};

// Owns one BitTorrent session. Every member may be called from any thread; transfers keep the
// session alive after the backend is gone.
class BtBackend final : public Backend {
public:
    explicit BtBackend(const BtOptions& options);
    ~BtBackend() override;
    BtBackend(const BtBackend&) = delete;
    BtBackend& operator=(const BtBackend&) = delete;

    void setListenPort(int port);
    int listenPort() const;
    void setProxy(const model::ProxyConfig& proxy);

    bool handles(const model::Request& req) const override;
    model::Resource resolve(const model::Request& req, const BackendSettings& settings) override;
    std::unique_ptr<Transfer> open(const TransferSpec& spec) override;
    bool sharesWhenDone() const override { return true; }
    void cancel() override;

private:
    std::shared_ptr<BtSession> session_;
};

}  // namespace dlengine::bt
