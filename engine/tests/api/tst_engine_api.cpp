// The local API as the client meets it: start and stop, the token, the configuration, the
// envelope of failures, the proxy.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "EngineHarness.h"
#include "FileServer.h"
#include "dlengine/dlengine.h"
#include "model/DownloaderConfig.h"
#include "util/Log.h"

using enginetest::EngineHarness;
using enginetest::Json;

namespace {

Start_return startWith(const std::string& text) {
    std::string copy = text;
    return Start(copy.data());
}

// What the engine's log sink received.
std::mutex loggedMutex;
std::vector<std::pair<int32_t, std::string>> logged;
void collect(int32_t level, const char* text) {
    std::lock_guard lock(loggedMutex);
    logged.emplace_back(level, text);
}
std::vector<std::pair<int32_t, std::string>> takeLogged() {
    std::lock_guard lock(loggedMutex);
    return std::exchange(logged, {});
}

}  // namespace

TEST(EngineStart, StopBeforeStartAndTwiceIsHarmless) {
    Stop();
    Stop();
    EngineHarness engine;
    EXPECT_GT(engine.port(), 0);
    engine.stop();
    engine.stop();
}

TEST(EngineStart, RefusesBadConfigurationsWithAText) {
    EngineHarness engine;
    engine.stop();
    Json good = Json::parse(engine.startConfig());
    const auto with = [&](const char* key, Json value) {
        Json c = good;
        if (value.is_discarded()) {
            c.erase(key);
        } else {
            c[key] = std::move(value);
        }
        return c.dump();
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not JSON", "{network"},
        {"not an object", "[]"},
        {"no token", with("apiToken", Json(Json::value_t::discarded))},
        {"empty token", with("apiToken", "")},
        {"any address", with("address", "0.0.0.0:0")},
        {"public address", with("address", "192.168.1.1:0")},
        {"no port", with("address", "127.0.0.1")},
        {"no storage", with("storageDir", Json(Json::value_t::discarded))},
        {"udp", with("network", "udp")},
        {"nested too deeply",
         with("extra", Json::parse(std::string(200, '[') + std::string(200, ']')))},
        {"nested far too deeply",
         "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}"},
    };
    for (const auto& [what, text] : cases) {
        const Start_return r = startWith(text);
        ASSERT_NE(r.r1, nullptr) << what;
        EXPECT_STRNE(r.r1, "") << what;
        EXPECT_EQ(r.r0, 0) << what;
    }
    engine.start();  // a good one still starts after all those
    const Start_return again = startWith(engine.startConfig());
    ASSERT_NE(again.r1, nullptr) << "a second Start while running";
}

TEST(EngineLog, UrlsLoseWhatMayHoldASecret) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no link here", "no link here"},
        {"get https://u:p@host:8080/a/b?key=1#f failed", "get https://host:8080/a/b failed"},
        {"ftp://user@h/x", "ftp://h/x"},
        {"udp://tracker.example:1337 timed out", "udp://tracker.example:1337 timed out"},
        {"\"http://a/?t=1\" and (http://b@c/d#e)", "\"http://a/\" and (http://c/d)"},
        {"http://", "http://"},
    };
    for (const auto& [line, kept] : cases) {
        EXPECT_EQ(dlengine::log::withoutSecrets(line), kept) << line;
    }
    // A tracker's path may be its key: only the site is named.
    EXPECT_EQ(dlengine::log::siteOf("http://u:p@t.example:80/pk/announce?x=1"),
              "http://t.example:80");
    EXPECT_EQ(dlengine::log::siteOf("udp://t.example:6969"), "udp://t.example:6969");
}

TEST(EngineLog, ARefusedCreateReachesTheSinkWithoutItsSecrets) {
    EngineHarness engine;
    const Json refused = engine.requestBody("ftp://me:hunter2@files.example/a.iso?sig=s3cr3t", "a");
    // No sink: nothing is logged, and the engine works as before.
    EXPECT_NE(engine.call("POST", "/api/v1/tasks", refused).at("code"), 0);
    SetLogSink(&collect);
    EXPECT_NE(engine.call("POST", "/api/v1/tasks", refused).at("code"), 0);
    SetLogSink(nullptr);
    EXPECT_NE(engine.call("POST", "/api/v1/tasks", refused).at("code"), 0);
    const auto lines = takeLogged();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, DLENGINE_LOG_WARNING);
    EXPECT_EQ(lines[0].second,
              "create refused (code 1): unsupported link: ftp://files.example/a.iso");
    EXPECT_EQ(lines[0].second.find(engine.token()), std::string::npos);
}

TEST(EngineApi, EveryRouteWantsTheToken) {
    EngineHarness engine;
    const std::string& t = engine.token();
    const std::vector<std::pair<std::string, std::string>> tokens = {
        {"none", ""},
        {"wrong", std::string(t.size(), 'x')},
        {"prefix", t.substr(0, t.size() - 1)},
        {"longer", t + "0"},
        {"other case",
         [&] {
             std::string u = t;
             for (char& c : u) {
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             }
             return u;
         }()},
    };
    const std::vector<std::pair<std::string, std::string>> routes = {
        {"GET", "/api/v1/tasks?"},
        {"POST", "/api/v1/tasks"},
        {"PUT", "/api/v1/tasks/x/pause"},
        {"PUT", "/api/v1/tasks/x/continue"},
        {"DELETE", "/api/v1/tasks/x?force=true"},
        {"POST", "/api/v1/resolve"},
        {"GET", "/api/v1/config"},
        {"PUT", "/api/v1/config"},
        {"GET", "/api/v1/proxy"},
    };
    for (const auto& [method, path] : routes) {
        for (const auto& [what, token] : tokens) {
            EXPECT_EQ(engine.send(method, path, "{}", token).status, 401)
                << method << " " << path << " " << what;
        }
        EXPECT_NE(engine.send(method, path, "{}", t).status, 401) << method << " " << path;
    }
}

TEST(EngineApi, FreshStoreListsNothingAndHasAReadableConfig) {
    EngineHarness engine;
    const auto reply = engine.send("GET", "/api/v1/tasks?", "", engine.token());
    ASSERT_EQ(reply.status, 200);
    const Json result = Json::parse(reply.body);
    EXPECT_EQ(result.at("code"), 0);
    EXPECT_TRUE(result.at("data").is_array());
    EXPECT_TRUE(result.at("data").empty());

    const Json config = engine.ok("GET", "/api/v1/config");
    const auto read = config.get<dlengine::model::DownloaderConfig>();
    EXPECT_GE(read.maxRunning, 1);
    EXPECT_EQ(read.protocolConfig.http.connections, 16);
    EXPECT_EQ(read.protocolConfig.http.userAgent, dlengine::model::kDefaultUserAgent);
    EXPECT_TRUE(read.extra.bt.autoUpdateTrackers);
}

TEST(EngineApi, ConfigIsKeptAsWrittenAcrossARestart) {
    EngineHarness engine;
    Json config = engine.ok("GET", "/api/v1/config");
    config["downloadDir"] = engine.downloads().string();
    config["maxRunning"] = 3;
    config["extra"]["themeMode"] = "dark";
    config["extra"]["bt"]["lastTrackerUpdateTime"] = "2024-05-01T08:30:00.250Z";
    config["extra"]["bt"]["subscribeTrackers"] =
        Json::array({"udp://tracker.example:1337/announce"});
    config["extra"]["futureSetting"] = Json{{"b", 1}, {"a", "中文"}};
    config["proxy"]["scheme"] = "http";
    engine.ok("PUT", "/api/v1/config", config);
    EXPECT_EQ(engine.ok("GET", "/api/v1/config").dump(), config.dump());

    engine.stop();
    engine.start();
    EXPECT_EQ(engine.ok("GET", "/api/v1/config").dump(), config.dump());
}

TEST(EngineApi, MalformedRequestsGetAnErrorCodeAndChangeNothing) {
    EngineHarness engine;
    const Json before = engine.ok("GET", "/api/v1/config");
    Json noProxy = before;
    noProxy.erase("proxy");
    Json badTrackers = before;
    badTrackers["protocolConfig"]["bt"]["trackers"] = Json::array({1});
    Json badTime = before;
    badTime["extra"]["bt"]["lastTrackerUpdateTime"] = "yesterday";
    const Json opt = Json{{"name", "x"}, {"path", engine.downloads().string()}};

    struct Case {
        std::string what, method, path, body;
    };
    const std::vector<Case> cases = {
        {"resolve: not JSON", "POST", "/api/v1/resolve", "{\"url\":"},
        {"resolve: empty body", "POST", "/api/v1/resolve", ""},
        {"resolve: a list", "POST", "/api/v1/resolve", "[]"},
        {"resolve: no url", "POST", "/api/v1/resolve", "{}"},
        {"resolve: url a number", "POST", "/api/v1/resolve", "{\"url\":5}"},
        {"resolve: labels not texts", "POST", "/api/v1/resolve",
         R"({"url":"http://127.0.0.1:1/a","labels":{"a":1}})"},
        {"resolve: unknown scheme", "POST", "/api/v1/resolve", R"({"url":"ftp://127.0.0.1/a"})"},
        {"create: nothing", "POST", "/api/v1/tasks", "{}"},
        {"create: no rid nor req", "POST", "/api/v1/tasks", Json{{"opt", opt}}.dump()},
        {"create: unknown rid", "POST", "/api/v1/tasks",
         Json{{"rid", "nope"}, {"opt", opt}}.dump()},
        {"create: opt without path", "POST", "/api/v1/tasks",
         Json{{"rid", "nope"}, {"opt", {{"name", "x"}}}}.dump()},
        {"create: selectFiles texts", "POST", "/api/v1/tasks",
         Json{{"rid", "nope"}, {"opt", {{"name", "x"}, {"path", "/tmp"}, {"selectFiles", {"a"}}}}}
             .dump()},
        {"list: unknown status", "GET", "/api/v1/tasks?status=paused", ""},
        {"pause: unknown task", "PUT", "/api/v1/tasks/nope/pause", ""},
        {"continue: unknown task", "PUT", "/api/v1/tasks/nope/continue", ""},
        {"delete: unknown task", "DELETE", "/api/v1/tasks/nope?force=true", ""},
        {"config: not JSON", "PUT", "/api/v1/config", "{"},
        {"config: no proxy", "PUT", "/api/v1/config", noProxy.dump()},
        {"config: trackers not texts", "PUT", "/api/v1/config", badTrackers.dump()},
        {"config: bad date", "PUT", "/api/v1/config", badTime.dump()},
    };
    for (const Case& c : cases) {
        const auto reply = engine.send(c.method, c.path, c.body, engine.token());
        ASSERT_EQ(reply.status, 200) << c.what;
        const Json result = Json::parse(reply.body);
        EXPECT_NE(result.at("code"), 0) << c.what;
        EXPECT_TRUE(result.at("msg").is_string() && !result.at("msg").get<std::string>().empty())
            << c.what;
    }
    EXPECT_EQ(engine.ok("GET", "/api/v1/config").dump(), before.dump());
    EXPECT_TRUE(engine.ok("GET", "/api/v1/tasks?").empty());
}

TEST(EngineApi, ProxyFetchesWebUrlsOnly) {
    EngineHarness engine;
    testsupport::FileServer server;
    server.serve("/trackers.txt",
                 testsupport::ServedFile::bytes("udp://a:1/announce\n\nudp://b:2/announce\n"));
    server.redirect("/moved", "/trackers.txt");
    for (int i = 0; i < 8; ++i) {
        server.redirect("/loop" + std::to_string(i), "/loop" + std::to_string(i + 1));
    }
    const auto get = [&](const std::string& target) {
        return engine.send("GET", "/api/v1/proxy?t=1", "", engine.token(),
                           {{"X-Target-Uri", target}});
    };

    for (const std::string path : {"/trackers.txt", "/moved"}) {
        const auto r = get(server.url(path));
        EXPECT_EQ(r.status, 200) << path;
        EXPECT_EQ(r.body, "udp://a:1/announce\n\nudp://b:2/announce\n") << path;
    }
    EXPECT_EQ(get(server.url("/missing")).status, 404);

    for (const std::string& bad :
         {std::string("file:///etc/passwd"), std::string("gopher://127.0.0.1/"),
          server.url("/loop0"), std::string()}) {
        const auto r = get(bad);
        EXPECT_GE(r.status, 400) << bad;
        EXPECT_EQ(r.body.find("root:"), std::string::npos) << bad;
    }
}

TEST(EngineStart, LeavesTheModeOfTheUsersFolderAndKeepsItsOwnFilesPrivate) {
    namespace fs = std::filesystem;
    EngineHarness engine;
    engine.stop();
    const fs::perms shared = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(engine.storage(), shared);
    fs::permissions(engine.storage() / "dlengine.lock",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read);
    engine.start();
    engine.ok("PUT", "/api/v1/config", engine.ok("GET", "/api/v1/config"));  // a write
    EXPECT_EQ(fs::status(engine.storage()).permissions() & fs::perms::all, shared);
    for (const char* name :
         {"dlengine.db", "dlengine.db-wal", "dlengine.db-shm", "dlengine.lock"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(engine.storage() / name));
        EXPECT_EQ(fs::status(engine.storage() / name).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    engine.stop();

    // A folder the engine makes itself is its own.
    Json config = Json::parse(engine.startConfig());
    const fs::path made = engine.storage().parent_path() / "made" / "store";
    config["storageDir"] = made.string();
    const Start_return r = startWith(config.dump());
    ASSERT_EQ(r.r1, nullptr) << r.r1;
    Stop();
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
}
