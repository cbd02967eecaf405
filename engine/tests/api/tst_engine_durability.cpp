// What the engine acknowledged is still there after a kill, a full disk or a second start on
// its folder; a store it cannot read is refused.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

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

}  // namespace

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
