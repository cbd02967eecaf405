// The engine library started in this process with its own storage folder and token, and an
// HTTP client for its local API.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "model/Json.h"

namespace enginetest {

using dlengine::model::Json;

class EngineHarness {
public:
    EngineHarness();
    ~EngineHarness();  // stops the engine and deletes its folders

    void start();
    void stop();
    // The config text that Start received, for tests that make their own.
    std::string startConfig() const;

    int port() const { return port_; }
    // Sends the requests to another engine on this storage, such as an EngineChild.
    void usePort(int port) { port_ = port; }
    const std::string& token() const { return token_; }
    const std::filesystem::path& storage() const { return storage_; }
    const std::filesystem::path& downloads() const { return downloads_; }

    struct Reply {
        int status = 0;  // 0: no HTTP reply at all
        std::string body;
    };
    // A raw request; token empty sends no token header.
    Reply send(const std::string& method, const std::string& path, const std::string& body,
               const std::string& token,
               const std::map<std::string, std::string>& extraHeaders = {}) const;
    // A request with the right token; fails the test unless the reply is HTTP 200 JSON.
    Json call(const std::string& method, const std::string& path, const Json& body = nullptr) const;
    // As call, and fails the test unless the code is 0; gives "data".
    Json ok(const std::string& method, const std::string& path, const Json& body = nullptr) const;

    Json resolve(const std::string& url) const;
    // Creates a task from a resolve of url, saved as name in downloads(); gives the id.
    std::string create(const std::string& url, const std::string& name = {}) const;
    // A create body that names the link itself, so the engine resolves on the way.
    Json requestBody(const std::string& url, const std::string& name) const;
    Json task(const std::string& id) const;  // null when not listed
    // Polls the task until pred holds; the last state seen, or null after the deadline.
    Json waitTask(const std::string& id, const std::function<bool(const Json&)>& pred,
                  std::chrono::seconds deadline = std::chrono::seconds(60)) const;
    static bool waitFor(const std::function<bool()>& pred,
                        std::chrono::seconds deadline = std::chrono::seconds(60));

private:
    std::filesystem::path root_;
    std::filesystem::path storage_;
    std::filesystem::path downloads_;
    std::string token_;
    int port_ = 0;
};

std::string readFile(const std::filesystem::path& path);

}  // namespace enginetest
