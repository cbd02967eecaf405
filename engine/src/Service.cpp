#include "Service.h"

#include <filesystem>

#include "Engine.h"
#include "EngineError.h"
#include "api/ApiServer.h"
#include "http/HttpBackend.h"
#include "store/FolderLock.h"
#include "store/Store.h"
#ifdef DLENGINE_WITH_BT
#include "bt/BtBackend.h"
#endif

namespace dlengine {

Service::Service(const model::StartConfig& config) {
    std::error_code ec;
    std::filesystem::create_directories(config.storageDir, ec);
    if (ec) {
        throw EngineError("cannot create " + config.storageDir + ": " + ec.message());
    }
    lock_ = std::make_unique<FolderLock>(config.storageDir);
    store_ = std::make_unique<Store>(std::filesystem::path(config.storageDir) / "dlengine.db");

    std::vector<std::unique_ptr<Backend>> backends;
    backends.push_back(std::make_unique<HttpBackend>());
    Engine::ConfigListener onConfig;
#ifdef DLENGINE_WITH_BT
    bt::BtOptions options;
    options.listenPort =
        static_cast<int>(Engine::storedConfig(*store_).protocolConfig.bt.listenPort);
    options.discovery = config.btDiscovery;
    auto bt = std::make_unique<bt::BtBackend>(options);
    onConfig = [backend = bt.get()](const model::DownloaderConfig& c) {
        if (backend->listenPort() != c.protocolConfig.bt.listenPort) {
            backend->setListenPort(static_cast<int>(c.protocolConfig.bt.listenPort));
        }
    };
    backends.push_back(std::move(bt));
#endif
    engine_ = std::make_unique<Engine>(*store_, std::move(backends), std::move(onConfig));
    api_ = std::make_unique<ApiServer>(*engine_, ApiToken(config.apiToken));
    port_ = api_->listen(config.host, config.port);
}

// Members go in reverse: the API stops taking requests before the registry and store close.
Service::~Service() = default;

}  // namespace dlengine
