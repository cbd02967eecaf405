// One running engine: its store, registry and API, made by Start and ended by Stop.
#pragma once

#include <memory>
#include <string>

#include "model/StartConfig.h"

namespace dlengine {

class ApiServer;
class Engine;
class FolderLock;
class Store;

class Service {
public:
    // Opens the store in storageDir (a damaged one is set aside and a fresh one made) and
    // serves the API; throws on any other failure.
    explicit Service(const model::StartConfig& config);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    int port() const { return port_; }

private:
    std::unique_ptr<FolderLock> lock_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<ApiServer> api_;
    int port_ = 0;
    std::string keptStore_;  // where a damaged store was set aside at this start; empty: none
};

}  // namespace dlengine
