#include "Service.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "Engine.h"
#include "EngineError.h"
#include "api/ApiServer.h"
#include "http/HttpBackend.h"
#include "store/FolderLock.h"
#include "store/Store.h"
#include "store/StoreDamaged.h"
#include "util/Log.h"
#ifdef DLENGINE_WITH_BT
#include "bt/BtBackend.h"
#endif

namespace dlengine {

namespace {

// Test and local runs set DLENGINE_LOCAL_ONLY=1 so that nothing the engine does leaves the
// machine, whatever the start configuration says.
bool localOnlyRequested() {
    const char* value = std::getenv("DLENGINE_LOCAL_ONLY");
    return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

Service::Service(const model::StartConfig& config) {
    std::error_code ec;
    // A folder the engine makes for itself is private; one that is there stays as it is.
    if (std::filesystem::create_directories(config.storageDir, ec)) {
        std::filesystem::permissions(config.storageDir, std::filesystem::perms::owner_all, ec);
    }
    if (ec) {
        throw EngineError("cannot create " + config.storageDir + ": " + ec.message());
    }
    lock_ = std::make_unique<FolderLock>(config.storageDir);
    const std::filesystem::path file = std::filesystem::path(config.storageDir) / "dlengine.db";
    try {
        store_ = std::make_unique<Store>(file);
    } catch (const StoreDamaged& damaged) {
        // A store that cannot be read is kept for whoever wants to look at it; downloads go on
        // with a fresh one, and the client, told of it, brings its tasks back.
        keptStore_ = Store::setAside(file).string();
        log::error(std::string(damaged.what()) + "; set aside as " + keptStore_ +
                   ", going on with a fresh store");
        store_ = std::make_unique<Store>(file);
    }

    // BitTorrent comes first: an http(s) link to a .torrent file is a torrent, not a file.
    std::vector<std::unique_ptr<Backend>> backends;
    Engine::ConfigListener onConfig;
#ifdef DLENGINE_WITH_BT
    const model::DownloaderConfig stored = Engine::storedConfig(*store_);
    bt::BtOptions options;
    options.listenPort = static_cast<int>(stored.protocolConfig.bt.listenPort);
    const bool localOnly = localOnlyRequested();
    options.discovery = config.btDiscovery && !localOnly;
    options.loopbackOnly = localOnly;
    options.proxy = stored.proxy;
    auto bt = std::make_unique<bt::BtBackend>(options);
    onConfig = [backend = bt.get()](const model::DownloaderConfig& c) {
        if (backend->listenPort() != c.protocolConfig.bt.listenPort) {
            backend->setListenPort(static_cast<int>(c.protocolConfig.bt.listenPort));
        }
        backend->setProxy(c.proxy);
    };
    backends.push_back(std::move(bt));
#endif
    backends.push_back(std::make_unique<HttpBackend>());
    engine_ = std::make_unique<Engine>(*store_, std::move(backends), std::move(onConfig));
    api_ = std::make_unique<ApiServer>(*engine_, ApiToken(config.apiToken), keptStore_);
    port_ = api_->listen(config.host, config.port);
}

// What waits on the network ends first, so that the API's workers are free to stop; then the
// members go in reverse: the registry and the store close after the API.
Service::~Service() {
    engine_->cancel();
    api_->stop();
}

}  // namespace dlengine
