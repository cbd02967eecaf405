// What the engine acknowledged is still there after a kill, a full disk or a second start on
// its folder, and what it deleted stays deleted; a damaged store is set aside and the engine
// starts with a fresh one; a store of a newer engine is refused.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "EngineChild.h"
#include "EngineHarness.h"
#include "FileServer.h"
#include "dlengine/dlengine.h"

using enginetest::EngineChild;
using enginetest::EngineHarness;
using enginetest::Json;
using enginetest::readFile;
using testsupport::FileServer;
using testsupport::ServedFile;

namespace {

std::set<std::string> listedIds(const EngineHarness& engine) {
    std::set<std::string> ids;
    for (const Json& t : engine.ok("GET", "/api/v1/tasks?")) {
        ids.insert(t.at("id").get<std::string>());
    }
    return ids;
}

// Creates tasks one after another until stopped or the engine is gone; gives the acknowledged.
std::set<std::string> createUntil(const EngineHarness& engine, const std::string& url, int most,
                                  const std::atomic<bool>& stop, int* refused = nullptr) {
    std::set<std::string> acknowledged;
    for (int i = 0; i < most && !stop; ++i) {
        const auto r = engine.send(
            "POST", "/api/v1/tasks",
            engine.requestBody(url, "burst" + std::to_string(i) + ".bin").dump(), engine.token());
        if (r.status != 200) {
            break;  // killed
        }
        const Json result = Json::parse(r.body);
        if (result.at("code") == 0) {
            acknowledged.insert(result.at("data").get<std::string>());
        } else if (refused != nullptr) {
            ++*refused;
        }
    }
    return acknowledged;
}

void setMaxRunning(const EngineHarness& engine, int n) {
    Json config = engine.ok("GET", "/api/v1/config");
    config["maxRunning"] = n;
    engine.ok("PUT", "/api/v1/config", config);
}

}  // namespace

TEST(EngineDurability, ADeleteRacingPauseContinueAndTheSchedulerStaysDeleted) {
    FileServer server;
    ServedFile slow = ServedFile::bytes(FileServer::pattern(4 * 1024 * 1024, 63));
    slow.bytesPerSecond = 256 * 1024;
    server.serve("/slow.bin", slow);
    server.serve("/small.bin", ServedFile::bytes(FileServer::pattern(3000, 64)));
    EngineHarness engine;
    setMaxRunning(engine, 1);
    constexpr int rounds = 6;
    constexpr int perRound = 24;
    std::set<std::string> deleted;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::string> ids;
        for (int i = 0; i < perRound; ++i) {
            const std::string name = "r" + std::to_string(round) + "-" + std::to_string(i) + ".bin";
            ids.push_back(engine.ok(
                "POST", "/api/v1/tasks",
                engine.requestBody(server.url(i % 3 == 0 ? "/slow.bin" : "/small.bin"), name)));
        }
        // Each task gets its DELETE while other threads pause and continue it.
        std::vector<std::thread> threads;
        std::mutex m;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (size_t i = static_cast<size_t>(t); i < ids.size(); i += 4) {
                    const std::string& id = ids[i];
                    std::thread racer([&] {
                        for (int k = 0; k < 3; ++k) {
                            engine.send("PUT", "/api/v1/tasks/" + id + "/pause", "",
                                        engine.token());
                            engine.send("PUT", "/api/v1/tasks/" + id + "/continue", "",
                                        engine.token());
                        }
                    });
                    const Json r = engine.call("DELETE", "/api/v1/tasks/" + id + "?force=true");
                    racer.join();
                    if (r.at("code") == 0) {
                        std::lock_guard lock(m);
                        deleted.insert(id);
                    }
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
    }
    ASSERT_EQ(deleted.size(), static_cast<size_t>(rounds * perRound));
    for (const std::string& id : deleted) {
        const Json r = engine.call("PUT", "/api/v1/tasks/" + id + "/continue");
        EXPECT_NE(r.at("code"), 0) << "a deleted task was continued";
    }
    engine.stop();
    engine.start();
    std::this_thread::sleep_for(std::chrono::seconds(2));  // time for what was queued to start
    for (const std::string& id : listedIds(engine)) {
        EXPECT_FALSE(deleted.contains(id)) << id << " is back after a restart";
    }
    const int smallRequests = server.requests("/small.bin");
    const int slowRequests = server.requests("/slow.bin");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(server.requests("/small.bin") + server.requests("/slow.bin"),
              smallRequests + slowRequests)
        << "a deleted task downloads again";
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(engine.downloads())) {
        left += " " + entry.path().filename().string();
    }
    EXPECT_EQ(left, "") << "files of deleted tasks are back";
}

TEST(EngineDurability, AKillInTheFirstSecondOfADownloadLosesNothing) {
    FileServer server;
    const ServedFile file = [] {
        ServedFile f = ServedFile::bytes(FileServer::pattern(3 * 1024 * 1024, 60));
        f.bytesPerSecond = 1024 * 1024;
        return f;
    }();
    server.serve("/early.bin", file);
    EngineHarness engine;
    engine.stop();
    for (const int afterMs : {0, 30, 150, 400, 900}) {
        SCOPED_TRACE("killed after " + std::to_string(afterMs) + " ms");
        const std::string name = "early" + std::to_string(afterMs) + ".bin";
        std::string id;
        {
            EngineChild child(engine.storage(), engine.token());
            ASSERT_NE(child.port(), 0) << child.error();
            engine.usePort(child.port());
            id = engine.ok("POST", "/api/v1/tasks",
                           engine.requestBody(server.url("/early.bin"), name));
            std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
            child.kill9();
        }
        engine.start();
        const Json back = engine.task(id);
        ASSERT_FALSE(back.is_null()) << "an acknowledged task is gone";
        engine.ok("PUT", "/api/v1/tasks/" + id + "/continue");
        const Json done = engine.waitTask(id, [](const Json& t) {
            return t.at("status") == "done" || t.at("status") == "error";
        });
        ASSERT_EQ(done.at("status"), "done") << done.dump();
        EXPECT_TRUE(readFile(engine.downloads() / name) == file.content) << "wrong bytes";
        engine.stop();
    }
}

TEST(EngineDurability, AKillDuringABurstOfCreatesKeepsEveryAcknowledgedTask) {
    FileServer server;
    server.serve("/small.bin", ServedFile::bytes(FileServer::pattern(2000, 61)));
    EngineHarness engine;
    engine.stop();
    std::set<std::string> acknowledged;
    {
        EngineChild child(engine.storage(), engine.token());
        ASSERT_NE(child.port(), 0) << child.error();
        engine.usePort(child.port());
        std::atomic<bool> stop{false};
        std::thread creator(
            [&] { acknowledged = createUntil(engine, server.url("/small.bin"), 100000, stop); });
        ASSERT_TRUE(EngineHarness::waitFor([&] { return server.requests("/small.bin") > 40; }));
        child.kill9();
        stop = true;
        creator.join();
    }
    ASSERT_FALSE(acknowledged.empty());
    engine.start();
    const std::set<std::string> listed = listedIds(engine);
    for (const std::string& id : acknowledged) {
        EXPECT_TRUE(listed.contains(id)) << id;
    }
}

TEST(EngineDurability, AFullDiskIsAnsweredWithErrorsAndKeepsWhatWasAcknowledged) {
    FileServer server;
    server.serve("/tiny.bin", ServedFile::bytes(FileServer::pattern(100, 62)));
    EngineHarness engine;
    engine.stop();
    std::set<std::string> acknowledged;
    int refused = 0;
    {
        EngineChild child(engine.storage(), engine.token(), 256 * 1024);
        ASSERT_NE(child.port(), 0) << child.error();
        engine.usePort(child.port());
        const std::atomic<bool> stop{false};
        acknowledged = createUntil(engine, server.url("/tiny.bin"), 120, stop, &refused);
        EXPECT_GT(refused, 0) << "the file-size limit never took effect";
        EXPECT_EQ(listedIds(engine), acknowledged) << "the engine lists what its store refused";
        child.kill9();
    }
    engine.start();
    EXPECT_EQ(listedIds(engine), acknowledged);
}

TEST(EngineDurability, ASecondEngineOnOneFolderIsRefused) {
    EngineHarness engine;
    engine.stop();
    {
        EngineChild child(engine.storage(), engine.token());
        ASSERT_NE(child.port(), 0) << child.error();
        std::string config = engine.startConfig();
        const Start_return r = Start(config.data());
        ASSERT_NE(r.r1, nullptr) << "two engines run on one folder";
        EXPECT_NE(std::string(r.r1).find("in use"), std::string::npos) << r.r1;

        EngineChild second(engine.storage(), engine.token());
        EXPECT_EQ(second.port(), 0);
        EXPECT_NE(second.error().find("in use"), std::string::npos) << second.error();
        child.kill9();
    }
    engine.start();  // the lock goes with the process that held it
    EXPECT_GT(engine.port(), 0);
}

TEST(EngineDurability, AStoreOfANewerEngineIsRefused) {
    EngineHarness engine;
    engine.stop();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((engine.storage() / "dlengine.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    std::string config = engine.startConfig();
    const Start_return r = Start(config.data());
    ASSERT_NE(r.r1, nullptr) << "a newer store was opened";
    EXPECT_NE(std::string(r.r1).find("newer"), std::string::npos) << r.r1;
}

TEST(EngineDurability, ADamagedStoreIsSetAsideAndTheEngineStartsWithAFreshOne) {
    namespace fs = std::filesystem;
    FileServer server;
    server.serve("/kept.bin", ServedFile::bytes(FileServer::pattern(1000, 65)));
    const auto overwrite = [](const fs::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    };
    struct Case {
        std::string what;
        std::function<void(const fs::path&)> damage;
    };
    const std::vector<Case> cases = {
        {"random bytes",
         [&](const fs::path& db) { overwrite(db, FileServer::pattern(64 * 1024, 66)); }},
        {"a SQLite header and junk",
         [&](const fs::path& db) {
             overwrite(db, std::string("SQLite format 3") + '\0' + FileServer::pattern(40000, 67));
         }},
        {"cut to half", [](const fs::path& db) { fs::resize_file(db, fs::file_size(db) / 2); }},
        {"a folder in its place",
         [](const fs::path& db) {
             fs::remove(db);
             fs::create_directories(db / "inside");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineHarness engine;
        for (int i = 0; i < 40; ++i) {
            engine.create(server.url("/kept.bin"), "kept" + std::to_string(i) + ".bin");
        }
        engine.stop();
        const fs::path db = engine.storage() / "dlengine.db";
        ASSERT_GT(fs::file_size(db), 8u * 4096) << "too small to lose pages when cut";
        c.damage(db);
        const bool folder = fs::is_directory(db);
        const std::string damaged = folder ? std::string() : readFile(db);
        if (!folder) {
            overwrite(engine.storage() / "dlengine.db-wal", "junk of the journal");
        }

        ASSERT_NO_THROW(engine.start());
        const Json kept = engine.ok("GET", "/api/v1/store").at("setAside");
        ASSERT_TRUE(kept.is_string()) << kept.dump();
        const fs::path keptPath = kept.get<std::string>();
        EXPECT_EQ(keptPath.parent_path(), engine.storage());
        EXPECT_NE(keptPath.filename().string().find("damaged"), std::string::npos) << keptPath;
        if (folder) {
            EXPECT_TRUE(fs::is_directory(keptPath / "inside"));
        } else {
            EXPECT_TRUE(readFile(keptPath) == damaged) << "the kept file is not the damaged one";
            EXPECT_EQ(readFile(keptPath.string() + "-wal"), "junk of the journal");
        }
        EXPECT_TRUE(engine.ok("GET", "/api/v1/tasks?").empty());
        const std::string id = engine.create(server.url("/kept.bin"), "after.bin");
        engine.stop();
        engine.start();  // the fresh store holds what came after, and nothing is set aside again
        EXPECT_TRUE(engine.ok("GET", "/api/v1/store").at("setAside").is_null());
        EXPECT_FALSE(engine.task(id).is_null());
        EXPECT_TRUE(fs::exists(keptPath));
    }
}
