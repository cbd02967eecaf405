// The local HTTP API under "/api/v1/" over the engine. Loopback only, token on every request.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "api/ApiToken.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace dlengine {

class Engine;
class GuardedServer;

class ApiServer {
public:
    // keptStore: where this start set a damaged store aside; empty for none.
    ApiServer(Engine& engine, ApiToken token, std::string keptStore = {});
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // Binds host:port (0: a free port), serves on its own thread and returns the port once
    // requests are taken. Throws EngineError.
    int listen(const std::string& host, int port);
    void stop();

private:
    void route();
    void proxy(const httplib::Request& req, httplib::Response& res);

    Engine& engine_;
    const ApiToken token_;
    const std::string keptStore_;
    std::unique_ptr<GuardedServer> server_;
    std::atomic<int> slowCalls_{0};
    std::thread thread_;
};

}  // namespace dlengine
