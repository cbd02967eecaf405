/*
 * Runs the engine inside the test process through its Start and Stop entry points, on a fresh
 * temporary folder with a random API token, and talks to its HTTP API with httplib. Construction
 * makes the folders and starts the engine; destruction stops it and deletes the folder. Requests
 * build up in layers: send makes one raw request, call also demands HTTP 200 and parses the body
 * as JSON, and ok also demands code 0 and returns data, while resolve, create and task are built
 * on ok. waitFor and waitTask poll every 20 ms until a condition holds or a deadline passes.
 */
#include "EngineHarness.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "dlengine/dlengine.h"
#include "util/RandomId.h"

namespace enginetest {

namespace fs = std::filesystem;

EngineHarness::EngineHarness()
    : root_(fs::temp_directory_path() / ("dlengine-test-" + dlengine::randomId())),
      storage_(root_ / "store"),
      downloads_(root_ / "downloads"),
      token_(dlengine::randomId()) {
    // Making downloads_ also makes root_ as its parent; storage_ is not created here.
    fs::create_directories(downloads_);
    start();
}

EngineHarness::~EngineHarness() {
    stop();
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root_, ec);
}

std::string EngineHarness::startConfig() const {
    Json c = Json::object();
    c["network"] = "tcp";
    // Port 0 lets the system pick a free port; the one chosen comes back in r.r0.
    c["address"] = "127.0.0.1:0";
    c["storage"] = "bolt";
    c["storageDir"] = storage_.string();
    c["refreshInterval"] = 0;
    c["apiToken"] = token_;
    return c.dump();
}

void EngineHarness::start() {
    // The BitTorrent session stays on 127.0.0.1 with nothing discovered.
    setenv("DLENGINE_LOCAL_ONLY", "1", 1);
    std::string config = startConfig();
    const Start_return r = Start(config.data());
    // A non-null r1 carries the engine's error text, and then no port is recorded.
    if (r.r1 != nullptr) {
        throw std::runtime_error(std::string("Start failed: ") + r.r1);
    }
    port_ = static_cast<int>(r.r0);
}

void EngineHarness::stop() {
    Stop();
    port_ = 0;
}

EngineHarness::Reply EngineHarness::send(
    const std::string& method, const std::string& path, const std::string& body,
    const std::string& token, const std::map<std::string, std::string>& extraHeaders) const {
    httplib::Client client("127.0.0.1", port_);
    // A new client with keep-alive off gives every request its own connection, and the 120 s read
    // timeout leaves room for slow replies.
    client.set_keep_alive(false);
    client.set_read_timeout(120, 0);
    httplib::Headers headers(extraHeaders.begin(), extraHeaders.end());
    // An empty token sends no token header at all, which lets tests make requests without one.
    if (!token.empty()) {
        headers.emplace("X-Api-Token", token);
    }
    const auto res = [&] {
        if (method == "GET") {
            return client.Get(path.c_str(), headers);
        }
        if (method == "POST") {
            return client.Post(path.c_str(), headers, body, "application/json");
        }
        if (method == "PUT") {
            return client.Put(path.c_str(), headers, body, "application/json");
        }
        if (method == "DELETE") {
            return client.Delete(path.c_str(), headers, body, "application/json");
        }
        // Any other method throws before a connection is made.
        throw std::invalid_argument("method " + method);
    }();
    // When no response arrives, the result is a default Reply instead of an exception.
    return res ? Reply{res->status, res->body} : Reply{};
}

Json EngineHarness::call(const std::string& method, const std::string& path,
                         const Json& body) const {
    // A null body is sent as an empty string rather than the text "null".
    const Reply r = send(method, path, body.is_null() ? std::string() : body.dump(), token_);
    if (r.status != 200) {
        throw std::runtime_error(method + " " + path + ": HTTP " + std::to_string(r.status));
    }
    return Json::parse(r.body);
}

Json EngineHarness::ok(const std::string& method, const std::string& path, const Json& body) const {
    Json result = call(method, path, body);
    // at throws if the reply lacks code or data, so a malformed reply fails the call as well.
    if (result.at("code") != 0) {
        throw std::runtime_error(method + " " + path + ": " + result.dump());
    }
    return result.at("data");
}

Json EngineHarness::resolve(const std::string& url) const {
    return ok("POST", "/api/v1/resolve",
              Json{{"url", url}, {"extra", Json{{"trackers", Json::array()}}}});
}

std::string EngineHarness::create(const std::string& url, const std::string& name) const {
    const Json resolved = resolve(url);
    Json opt = Json::object();
    // An empty name means the name the engine resolved from the url.
    opt["name"] = name.empty() ? resolved.at("res").at("name").get<std::string>() : name;
    opt["path"] = downloads_.string();
    opt["selectFiles"] = Json::array();
    opt["extra"] = Json{{"connections", 0}, {"autoTorrent", true}};
    return ok("POST", "/api/v1/tasks", Json{{"rid", resolved.at("id")}, {"opt", opt}})
        .get<std::string>();
}

Json EngineHarness::requestBody(const std::string& url, const std::string& name) const {
    return Json{
        {"req", {{"url", url}}},
        {"opt", {{"name", name}, {"path", downloads_.string()}, {"selectFiles", Json::array()}}}};
}

Json EngineHarness::task(const std::string& id) const {
    // Scans the full task list; a missing id gives JSON null, which callers must check.
    for (const Json& t : ok("GET", "/api/v1/tasks?")) {
        if (t.at("id") == id) {
            return t;
        }
    }
    return nullptr;
}

bool EngineHarness::waitFor(const std::function<bool()>& pred, std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    // The condition is tested before the clock, so one that already holds returns true even with a
    // zero deadline, and false comes back only after a failed test.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

Json EngineHarness::waitTask(const std::string& id, const std::function<bool(const Json&)>& pred,
                             std::chrono::seconds deadline) const {
    Json last;
    const bool met = waitFor(
        [&] {
            // last keeps the latest state for the failure message; a task not found counts as not
            // yet met.
            last = task(id);
            return !last.is_null() && pred(last);
        },
        deadline);
    if (!met) {
        // ADD_FAILURE marks the test failed but lets it go on, so the caller gets null and must
        // handle it.
        ADD_FAILURE() << "task " << id << " never reached the awaited state; last: " << last.dump();
        return nullptr;
    }
    return last;
}

std::string readFile(const fs::path& path) {
    // Binary mode keeps the bytes exactly as stored on disk.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace enginetest
