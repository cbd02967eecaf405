// BitTorrent tasks created and driven through /api/v1 against the local seeder and tracker.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <sqlite3.h>
#include <unistd.h>
#include <libtorrent/load_torrent.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_status.hpp>

#include "EngineChild.h"
#include "EngineHarness.h"
#include "FileServer.h"
#include "LocalSettings.h"
#include "Loopback.h"
#include "Seeder.h"
#include "ServiceDouble.h"
#include "Tracker.h"
#include "dlengine/dlengine.h"

namespace {

using enginetest::EngineHarness;
using enginetest::Json;
using enginetest::readFile;
using testsupport::freePort;

// What the engine's log sink received.
std::mutex loggedMutex;
// Filled by collect from whichever thread logs, so each access takes loggedMutex. Nothing shown
// ever clears it, so lines from earlier tests in the process stay.
std::vector<std::string> logged;
// The level argument is ignored. The text is copied into a std::string, so the pointer is not kept
// past the call.
void collect(int32_t, const char* text) {
    std::lock_guard lock(loggedMutex);
    logged.emplace_back(text);
}

// at() throws if the task JSON has no status field.
bool isStatus(const Json& t, const char* s) {
    return t.at("status") == s;
}

// One row of /proc/net whose inode belongs to this process.
struct BoundSocket {
    std::string table;  // "tcp", "tcp6", "udp", "udp6"
    std::string local;  // address:port as the kernel lists it, in hex
    bool listening = false;
};

// The sockets this process holds, found through their inodes in /proc/net.
std::vector<BoundSocket> ownSockets() {
    // Inodes of this process's open socket descriptors, read from the fd symlinks.
    std::set<std::string> inodes;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string link = std::filesystem::read_symlink(fd.path(), ec).string();
        // A link like socket:[4711] gives substr(8, size - 9) = 4711: the 8-character prefix and
        // the closing bracket are dropped. Links that vanish between listing and reading set ec
        // and are skipped.
        if (!ec && link.starts_with("socket:[")) inodes.insert(link.substr(8, link.size() - 9));
    }
    std::vector<BoundSocket> out;
    for (const std::string table : {"tcp", "tcp6", "udp", "udp6"}) {
        std::ifstream in("/proc/net/" + table);
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            std::istringstream row(line);
            std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
            // The queue pair and the timer pair are each one token, so the tenth token is the
            // inode column.
            row >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >>
                inode;
            if (inodes.contains(inode)) {
                // Only TCP rows in state 0A count as listening; UDP rows never do.
                out.push_back({table, local, table.starts_with("tcp") && state == "0A"});
            }
        }
    }
    return out;
}

// Matched by prefix of the hex local column up to the colon, one IPv4 and one IPv6 form, so the
// port plays no part.
bool onLoopback(const BoundSocket& s) {
    return s.local.starts_with("0100007F:") ||
           s.local.starts_with("00000000000000000000000001000000:");
}
// Throws if the progress field is missing or not an integer.
int64_t downloaded(const Json& t) {
    return t.at("progress").at("downloaded").get<int64_t>();
}

// One text column of the first row a query gives from the engine's store, read beside the
// running engine; empty for none.
std::string storeText(const EngineHarness& engine, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out;
    // Read-only with a 2 s busy timeout, so a read beside the engine's writes waits out a lock
    // instead of failing at once.
    if (sqlite3_open_v2((engine.storage() / "dlengine.db").c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) == SQLITE_OK &&
            sqlite3_step(q) == SQLITE_ROW) {
            // Read as a blob with its byte count, so a bencoded state holding NUL bytes comes back
            // whole; a NULL column gives empty text.
            const auto* text = static_cast<const char*>(sqlite3_column_blob(q, 0));
            out.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(q, 0)));
        }
        // Finalize and close run on every path, also after a failed open or prepare; both accept a
        // null handle.
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return out;
}

// Runs a statement on the store of an engine that is not running.
void storeExec(const EngineHarness& engine, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((engine.storage() / "dlengine.db").c_str(), &db), SQLITE_OK);
    // A failed statement is a non-fatal failure, so the test goes on with the store as it was.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// storeText gives empty text for this until the task has a stored state.
std::string stateSql(const std::string& id) {
    return "SELECT state FROM tasks WHERE id = '" + id + "'";
}

// Whether a fresh leecher that knows only 127.0.0.1:port gets the whole torrent from there.
bool fetchesFrom(const fixtures::SeededTorrent& t, int port, const std::filesystem::path& into) {
    // A separate libtorrent session, sharing no state with the engine or the seeder.
    lt::session leecher(fixtures::localSettings());
    lt::add_torrent_params p = lt::load_torrent_buffer(t.metainfo);
    p.save_path = into.string();
    // The port under test is added as a known peer before the torrent starts.
    p.peers = {{lt::make_address_v4("127.0.0.1"), static_cast<std::uint16_t>(port)}};
    const lt::torrent_handle h = leecher.add_torrent(p);
    // is_seeding means every piece is on disk; false if that takes over 30 s.
    return EngineHarness::waitFor([&] { return h.status().is_seeding; }, std::chrono::seconds(30));
}

class BtApi : public ::testing::Test {
protected:
    // Done and error both end the wait, so callers tell them apart with isStatus.
    Json waitDone(const std::string& id) {
        return engine.waitTask(
            id, [](const Json& t) { return isStatus(t, "done") || isStatus(t, "error"); },
            std::chrono::seconds(90));
    }

    // Built in declaration order and destroyed in reverse, so the engine goes first while the
    // seeder and tracker still run.
    fixtures::Tracker tracker;
    fixtures::Seeder seeder;
    EngineHarness engine;
};

// A plain test without BtApi: a seeder or tracker in this process would add sockets that
// ownSockets counts as its own.
TEST(BtLocalOnly, TheSessionListensOnLoopbackOnly) {
    EngineHarness engine;  // it starts the engine with DLENGINE_LOCAL_ONLY=1
    std::vector<BoundSocket> sockets;
    // The BitTorrent listener opens shortly after Start: wait for a second TCP listener.
    EXPECT_TRUE(EngineHarness::waitFor(
        [&] {
            sockets = ownSockets();
            // sockets keeps the last poll even if the wait runs out, so the loop below still
            // reports a socket off loopback.
            return std::count_if(sockets.begin(), sockets.end(),
                                 [](const BoundSocket& s) { return s.listening; }) >= 2;
        },
        std::chrono::seconds(10)));
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(sockets.empty());
    for (const BoundSocket& s : sockets) {
        EXPECT_TRUE(onLoopback(s)) << s.table << " " << s.local;
    }
}

TEST_F(BtApi, MagnetTaskWithSelectedFilesReachesDone) {
    const fixtures::SeededTorrent t =
        seeder.add("album", {{"a.bin", 200'000}, {"cd/b.bin", 300'000}, {"cd/c.bin", 50'000}},
                   tracker.announceUrl());
    const std::string magnet = t.magnet(tracker.announceUrl());
    // The resolve gives a resource id and the full file list before any task exists.
    const Json resolved = engine.resolve(magnet);
    ASSERT_EQ(resolved.at("res").at("hash"), t.infoHash);
    ASSERT_EQ(resolved.at("res").at("files").size(), 3u);

    // selectFiles indexes res.files: 1 and 2 are cd/b.bin and cd/c.bin, 300,000 + 50,000 = 350,000
    // bytes, the size and progress checked below.
    const Json opt = {{"name", "My Album"},
                      {"path", engine.downloads().string()},
                      {"selectFiles", Json::array({1, 2})}};
    const std::string id =
        engine.ok("POST", "/api/v1/tasks", Json{{"rid", resolved.at("id")}, {"opt", opt}})
            .get<std::string>();
    const Json done = waitDone(id);
    ASSERT_TRUE(isStatus(done, "done")) << done.dump();
    // The stored request keeps the magnet exactly as given.
    EXPECT_EQ(done.at("meta").at("req").at("url"), magnet);
    EXPECT_EQ(done.at("meta").at("res").at("size"), 350'000);
    EXPECT_EQ(downloaded(done), 350'000);
    EXPECT_EQ(readFile(engine.downloads() / "My Album" / "cd" / "b.bin"), readFile(t.content[1]));
    EXPECT_EQ(readFile(engine.downloads() / "My Album" / "cd" / "c.bin"), readFile(t.content[2]));
    EXPECT_FALSE(std::filesystem::exists(engine.downloads() / "My Album" / "a.bin"));

    // The detail page resolves links whose task already exists.
    const Json again = engine.resolve(magnet);
    EXPECT_EQ(again.at("res").at("hash"), t.infoHash);
    EXPECT_EQ(again.at("res").at("files").size(), 3u);

    // force=true removes the files as well, so the whole target folder must be gone.
    engine.ok("DELETE", "/api/v1/tasks/" + id + "?force=true");
    EXPECT_FALSE(std::filesystem::exists(engine.downloads() / "My Album"));
}

TEST_F(BtApi, ATrackerFailureIsLoggedOnceAndByItsHostOnly) {
    // A private tracker's key sits in its announce path.
    const std::string port = std::to_string(freePort());
    // Nothing listens on a port just found free, so this tracker fails.
    const std::string dead = "http://127.0.0.1:" + port + "/pk-5ecre7/announce";
    const fixtures::SeededTorrent t =
        seeder.add("logged.bin", {{"", 200'000}}, tracker.announceUrl());
    const std::string live = t.magnet(tracker.announceUrl());
    // The sink is a process-wide hook, set only around this task and reset before any assertion
    // can return.
    SetLogSink(&collect);
    // The dead tracker in the first tier, the seeder's in the second.
    const std::string id = engine.create(t.magnet(dead) + live.substr(live.find("&tr=")));
    const Json done = waitDone(id);
    SetLogSink(nullptr);
    ASSERT_TRUE(isStatus(done, "done")) << done.dump();
    const std::string failed =
        "tracker http://127.0.0.1:" + port + " failed for torrent " + t.infoHash + ": ";
    std::lock_guard lock(loggedMutex);
    // Exactly one such line, however often the dead tracker is retried.
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [&](const std::string& line) { return line.rfind(failed, 0) == 0; }),
              1);
    // No line at all may carry the path segment, whatever torrent or tracker it is about.
    for (const std::string& line : logged) {
        EXPECT_EQ(line.find("5ecre7"), std::string::npos) << line;
    }
}

TEST_F(BtApi, ATorrentKeepsItsFolderAlsoForOneFile) {
    // One file inside a folder, as most single videos come: the folder stays, the file keeps
    // its own name. Only a torrent whose file is at its top is saved as that file.
    const fixtures::SeededTorrent inFolder =
        seeder.add("pack", {{"road.bin", 300'000}}, tracker.announceUrl());
    const fixtures::SeededTorrent bare =
        seeder.add("plain.bin", {{"", 200'000}}, tracker.announceUrl());
    // Both tasks are created with no options, so the torrent's own name decides the paths checked
    // below.
    const std::string folderTask = engine.create(inFolder.magnet(tracker.announceUrl()));
    const std::string fileTask = engine.create(bare.magnet(tracker.announceUrl()));
    ASSERT_TRUE(isStatus(waitDone(folderTask), "done"));
    ASSERT_TRUE(isStatus(waitDone(fileTask), "done"));
    EXPECT_TRUE(std::filesystem::is_directory(engine.downloads() / "pack"));
    EXPECT_TRUE(readFile(engine.downloads() / "pack" / "road.bin") ==
                readFile(inFolder.content[0]));
    EXPECT_TRUE(std::filesystem::is_regular_file(engine.downloads() / "plain.bin"));
    EXPECT_TRUE(readFile(engine.downloads() / "plain.bin") == readFile(bare.content[0]));

    // Deleting the folder task removes the whole pack folder, not only its file.
    engine.ok("DELETE", "/api/v1/tasks/" + folderTask + "?force=true");
    EXPECT_FALSE(std::filesystem::exists(engine.downloads() / "pack"));
}

TEST_F(BtApi, ASecondTaskForAHeldTorrentIsRefusedAndStopReturns) {
    const fixtures::SeededTorrent t =
        seeder.add("held.bin", {{"", 300'000}}, tracker.announceUrl());
    const std::string first = engine.create(t.magnet(tracker.announceUrl()));
    ASSERT_TRUE(isStatus(waitDone(first), "done"));

    // The bare hash in another letter case resolves from the task that holds it.
    std::string upper = t.infoHash;
    // Only the hex letters change, so this is the same hash in upper case.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // Lower-case hash, upper-case hash and a magnet without trackers; each is refused both by
    // resource id and by a raw request.
    for (const std::string& link : {t.infoHash, upper, t.magnet()}) {
        const Json resolved = engine.resolve(link);
        const Json opt = {{"name", "again"}, {"path", engine.downloads().string()}};
        const Json byRid =
            engine.call("POST", "/api/v1/tasks", Json{{"rid", resolved.at("id")}, {"opt", opt}});
        // Any nonzero code counts as the refusal; the exact code is not checked.
        EXPECT_NE(byRid.at("code"), 0) << link << ": " << byRid.dump();
        const Json byReq =
            engine.call("POST", "/api/v1/tasks", Json{{"req", {{"url", link}}}, {"opt", opt}});
        EXPECT_NE(byReq.at("code"), 0) << link << ": " << byReq.dump();
    }
    // After six refused attempts only the first task is listed, and no again folder was made.
    const Json listed = engine.ok("GET", "/api/v1/tasks?");
    ASSERT_EQ(listed.size(), 1u) << listed.dump();
    EXPECT_EQ(listed[0].at("id"), first);
    EXPECT_FALSE(std::filesystem::exists(engine.downloads() / "again"));
    // The test also needs this stop to return after the refusals.
    engine.stop();
}

TEST_F(BtApi, AWaitingTaskShowsTheSizeOfItsSelectedFiles) {
    Json config = engine.ok("GET", "/api/v1/config");
    // One running task at a time, so the album task below must wait behind the throttled one.
    config["maxRunning"] = 1;
    engine.ok("PUT", "/api/v1/config", config);
    const fixtures::SeededTorrent slow =
        seeder.add("slow.bin", {{"", 4 << 20}}, tracker.announceUrl());
    // 4 MiB at 64 KiB/s takes about 64 s, which keeps the slot taken for the whole test.
    seeder.limitUpload(slow, 64 * 1024);
    const fixtures::SeededTorrent album =
        seeder.add("album", {{"a.bin", 200'000}, {"b.bin", 300'000}, {"c.bin", 50'000}},
                   tracker.announceUrl());
    engine.create(slow.magnet(tracker.announceUrl()));

    const Json resolved = engine.resolve(album.magnet(tracker.announceUrl()));
    const Json opt = {{"name", "album"},
                      {"path", engine.downloads().string()},
                      {"selectFiles", Json::array({0, 2, 2})}};
    const std::string id =
        engine.ok("POST", "/api/v1/tasks", Json{{"rid", resolved.at("id")}, {"opt", opt}})
            .get<std::string>();
    // Read right after creation: still waiting, yet its size already follows the selection.
    const Json waiting = engine.task(id);
    ASSERT_TRUE(isStatus(waiting, "wait")) << waiting.dump();
    EXPECT_EQ(waiting.at("meta").at("res").at("size"), 250'000);
    EXPECT_EQ(waiting.at("meta").at("res").at("files").size(), 3u);
}

TEST_F(BtApi, RestartBringsAHalfDoneTaskBackPausedWithItsBytes) {
    const fixtures::SeededTorrent t =
        seeder.add("slow.bin", {{"", 2 << 20}}, tracker.announceUrl());
    // 2 MiB at 256 KiB/s takes about 8 s, so half is reached after about 4 s and the pause lands
    // mid-transfer.
    seeder.limitUpload(t, 256 * 1024);
    const std::string magnet = t.magnet(tracker.announceUrl());
    const std::string id = engine.create(magnet);
    // A null JSON from waitTask means the condition never held within its limit.
    ASSERT_FALSE(
        engine.waitTask(id, [&](const Json& x) { return downloaded(x) >= t.size / 2; }).is_null());
    engine.ok("PUT", "/api/v1/tasks/" + id + "/pause");
    // The count at the pause; after the restart the task must come back with at least this much.
    const int64_t kept = downloaded(engine.task(id));

    engine.stop();
    engine.start();
    // Polled rather than read once, since the count need not be back when start returns.
    const Json back = engine.waitTask(id, [&](const Json& x) { return downloaded(x) >= kept; });
    ASSERT_FALSE(back.is_null());
    // Paused before the restart, it stays paused, and below full size, as nothing ran while
    // stopped.
    EXPECT_TRUE(isStatus(back, "pause")) << back.dump();
    EXPECT_LT(downloaded(back), t.size);

    engine.ok("PUT", "/api/v1/tasks/" + id + "/continue");
    const Json done = waitDone(id);
    ASSERT_TRUE(isStatus(done, "done")) << done.dump();
    EXPECT_EQ(readFile(engine.downloads() / "slow.bin"), readFile(t.content[0]));
}

TEST_F(BtApi, ARestartCarriesOnWithWhatRanAndKeepsWhatTheUserPaused) {
    const fixtures::SeededTorrent ran =
        seeder.add("ran.bin", {{"", 2 << 20}}, tracker.announceUrl());
    const fixtures::SeededTorrent held =
        seeder.add("held.bin", {{"", 2 << 20}}, tracker.announceUrl());
    // 128 KiB/s over 2 MiB each, about 16 s, keeps both moving when the restart comes.
    for (const auto* t : {&ran, &held}) seeder.limitUpload(*t, 128 * 1024);
    const std::string ranId = engine.create(ran.magnet(tracker.announceUrl()));
    const std::string heldId = engine.create(held.magnet(tracker.announceUrl()));
    for (const std::string& id : {ranId, heldId}) {
        ASSERT_FALSE(
            engine.waitTask(id, [](const Json& x) { return downloaded(x) > 0; }).is_null());
    }
    engine.ok("PUT", "/api/v1/tasks/" + heldId + "/pause");
    const int64_t heldBytes = downloaded(engine.task(heldId));

    engine.stop();
    engine.start();
    // Read after the restart; the wait then needs running and a larger count, so the task resumed
    // by itself.
    const int64_t ranBytes = downloaded(engine.task(ranId));
    const Json moving = engine.waitTask(
        ranId, [&](const Json& x) { return isStatus(x, "running") && downloaded(x) > ranBytes; });
    ASSERT_FALSE(moving.is_null()) << engine.task(ranId).dump();
    const Json stillHeld = engine.task(heldId);
    EXPECT_TRUE(isStatus(stillHeld, "pause")) << stillHeld.dump();
    // Equal, not at least: a paused task gains no bytes across the restart.
    EXPECT_EQ(downloaded(stillHeld), heldBytes);

    // Continued after the restart, it moves again.
    engine.ok("PUT", "/api/v1/tasks/" + heldId + "/continue");
    ASSERT_FALSE(
        engine.waitTask(heldId, [&](const Json& x) { return downloaded(x) > heldBytes; }).is_null())
        << engine.task(heldId).dump();
    for (const auto* t : {&ran, &held}) seeder.limitUpload(*t, 0);
    for (const auto& [id, t] : {std::pair{ranId, &ran}, std::pair{heldId, &held}}) {
        const Json done = waitDone(id);
        ASSERT_TRUE(isStatus(done, "done")) << done.dump();
        // Each torrent here is a single bare file, so its name is the path under downloads.
        EXPECT_EQ(readFile(engine.downloads() / t->name), readFile(t->content[0]));
    }
}

TEST_F(BtApi, AGonePeerOnTheSeedersAddressDoesNotHideTheSeeder) {
    const fixtures::SeededTorrent t =
        seeder.add("shared.bin", {{"", 300'000}}, tracker.announceUrl());
    // Every peer here is on 127.0.0.1; the tracker lists this one after the seeder.
    tracker.addGonePeer(t.infoHash, 65535);
    const std::string id = engine.create(t.magnet(tracker.announceUrl()));
    const Json done = waitDone(id);
    ASSERT_TRUE(isStatus(done, "done")) << done.dump();
    EXPECT_EQ(readFile(engine.downloads() / "shared.bin"), readFile(t.content[0]));
}

TEST_F(BtApi, ASeedingTasksStateOutlivesItsLinkAndARestart) {
    // A seeding task keeps its resume state in the store only. After a restart, with its
    // .torrent file gone, that state alone tells the engine which files are the task's.
    const fixtures::SeededTorrent t =
        seeder.add("kept", {{"a.bin", 1 << 20}, {"sub/b.bin", 512 << 10}}, tracker.announceUrl());
    seeder.limitUpload(t, 512 * 1024);  // a few seconds: rows written while it runs
    const std::string id = engine.create(t.torrentFile.string());
    ASSERT_FALSE(engine.waitTask(id, [&](const Json& x) { return downloaded(x) > 0; }).is_null());
    engine.ok("PUT", "/api/v1/tasks/" + id + "/pause");
    engine.ok("PUT", "/api/v1/tasks/" + id + "/continue");
    ASSERT_TRUE(isStatus(waitDone(id), "done"));
    ASSERT_TRUE(std::filesystem::exists(engine.downloads() / "kept" / "sub" / "b.bin"));

    engine.stop();
    // The .torrent the task came from is deleted while the engine is stopped, leaving only the
    // store.
    std::filesystem::remove(t.torrentFile);
    engine.start();
    // Still done after the restart, and the force delete must still find every file, sub/b.bin
    // included.
    ASSERT_TRUE(isStatus(engine.task(id), "done"));
    engine.ok("DELETE", "/api/v1/tasks/" + id + "?force=true");
    EXPECT_FALSE(std::filesystem::exists(engine.downloads() / "kept"));
}

TEST_F(BtApi, AFinishedTaskSeedsAfterARestartAsItDidBefore) {
    const int port = freePort();
    Json config = engine.ok("GET", "/api/v1/config");
    // A fixed listen port lets the leechers below be pointed at the engine, before and after the
    // restart.
    config["protocolConfig"]["bt"]["listenPort"] = port;
    engine.ok("PUT", "/api/v1/config", config);
    const fixtures::SeededTorrent t =
        seeder.add("shared", {{"a.bin", 300'000}, {"b.bin", 100'000}}, tracker.announceUrl());
    const std::string id = engine.create(t.magnet(tracker.announceUrl()));
    ASSERT_TRUE(isStatus(waitDone(id), "done"));
    // A leecher given this port completes, so the finished task seeds.
    EXPECT_TRUE(fetchesFrom(t, port, engine.downloads() / "first-leecher"));

    engine.stop();
    engine.start();
    ASSERT_TRUE(isStatus(engine.task(id), "done"));
    // The same after a restart, into another folder so nothing is already on disk.
    EXPECT_TRUE(fetchesFrom(t, port, engine.downloads() / "second-leecher"));
}

TEST_F(BtApi, ARunningTorrentStoresItsMetadataOnceAndItsStateHalfAMinuteApart) {
    const fixtures::SeededTorrent t =
        seeder.add("steady", {{"a.bin", 2 << 20}, {"b.bin", 1 << 20}}, tracker.announceUrl());
    seeder.limitUpload(t, 256 * 1024);  // about 12 s: several of the engine's row writes
    const std::string id = engine.create(t.magnet(tracker.announceUrl()));
    std::set<std::string> whileRunning;
    Json task;
    // Skips the waiting phase so the sampling below starts once the task runs.
    while (!(task = engine.task(id)).is_null() && isStatus(task, "wait")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Samples the stored state every 250 ms while the task runs short of its size; any non-empty
    // value is kept.
    while (!(task = engine.task(id)).is_null() && isStatus(task, "running") &&
           downloaded(task) < t.size) {
        if (std::string state = storeText(engine, stateSql(id)); !state.empty()) {
            whileRunning.insert(std::move(state));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(isStatus(waitDone(id), "done"));
    // Over this roughly 12 s run no state row may appear.
    EXPECT_EQ(whileRunning.size(), 0u);

    // Finishing stores its state, which leaves the metadata to the row kept for it.
    std::string state;
    ASSERT_TRUE(
        EngineHarness::waitFor([&] { return !(state = storeText(engine, stateSql(id))).empty(); },
                               std::chrono::seconds(10)));
    // In bencoding the info dictionary is written 4:info then d, so this checks the state does not
    // embed it.
    EXPECT_EQ(state.find("4:infod"), std::string::npos);
    const std::string metadata =
        storeText(engine, "SELECT data FROM metadata WHERE id = '" + id + "'");
    // The info dictionary as the .torrent has it.
    ASSERT_FALSE(metadata.empty());
    // The metadata row is the raw info dictionary: it must sit in the .torrent right after its
    // 4:info key.
    EXPECT_NE(t.metainfo.find("4:info" + metadata), std::string::npos);
}

TEST(BtCrash, AMagnetTaskKilledBeforeItsFirstStateComesBackFromItsMetadataWithoutPeers) {
    fixtures::Tracker tracker;
    auto seeder = std::make_unique<fixtures::Seeder>();
    EngineHarness engine;
    // Stopped at once: its storage and token serve a child process that the test can kill
    // outright.
    engine.stop();
    const fixtures::SeededTorrent t =
        seeder->add("crash.bin", {{"", 8 << 20}}, tracker.announceUrl());
    seeder->limitUpload(t, 512 * 1024);
    std::string id;
    int64_t onDisk = 0;
    {
        enginetest::EngineChild child(engine.storage(), engine.token());
        ASSERT_NE(child.port(), 0) << child.error();
        // Points the harness's API calls at the child's port.
        engine.usePort(child.port());
        id = engine.create(t.magnet(tracker.announceUrl()));
        // 30% of 8 MiB is about 2.4 MiB, roughly 5 s in at 512 KiB/s, before any state is stored.
        ASSERT_FALSE(
            engine.waitTask(id, [&](const Json& x) { return downloaded(x) >= t.size * 3 / 10; })
                .is_null());
        onDisk = downloaded(engine.task(id));
        ASSERT_FALSE(
            storeText(engine, "SELECT data FROM metadata WHERE id = '" + id + "'").empty());
        // The test holds only if the kill comes after the metadata is stored and before any state.
        ASSERT_TRUE(storeText(engine, stateSql(id)).empty()) << "a state was saved already";
        child.kill9();
    }
    // With the seeder gone, the restarted task has only its files and the stored metadata.
    seeder.reset();
    // What the row says was on disk: the count shown after the restart is the transfer's own.
    storeExec(engine, "UPDATE tasks SET downloaded = 0 WHERE id = '" + id + "'");
    engine.start();
    const Json back = engine.waitTask(
        id, [&](const Json& x) { return downloaded(x) >= onDisk || isStatus(x, "error"); },
        std::chrono::seconds(90));
    ASSERT_FALSE(back.is_null()) << engine.task(id).dump();
    // Running and below full size: it is back with its bytes but, with no seeder, cannot finish.
    EXPECT_TRUE(isStatus(back, "running")) << back.dump();
    EXPECT_LT(downloaded(back), t.size);
}

TEST(BtCrash, AKillAtARandomMomentAfterASaveCostsAtMostHalfAMinuteOfDownloading) {
    fixtures::Seeder seeder;
    EngineHarness engine;
    engine.stop();
    constexpr int rate = 256 * 1024;  // the whole file takes well over the kill's moment
    constexpr int pieceSize = 16 * 1024;
    // v1 only: the task takes over its resolve's torrent, peers and all.
    const fixtures::SeededTorrent t = seeder.addHandMade("long", {{{"a.bin"}, 40 << 20}});
    seeder.limitUpload(t, rate);
    std::string id;
    // What the seeder had sent, taken every quarter second until the kill.
    std::vector<std::pair<std::chrono::steady_clock::time_point, int64_t>> sent;
    {
        enginetest::EngineChild child(engine.storage(), engine.token());
        ASSERT_NE(child.port(), 0) << child.error();
        engine.usePort(child.port());
        // The seeder named in the link only: the restart finds it from there.
        id = engine.create(t.magnet() + "&x.pe=127.0.0.1:" + std::to_string(seeder.port()));
        // The first state comes half a minute after the start, not minutes later.
        ASSERT_TRUE(EngineHarness::waitFor([&] { return !storeText(engine, stateSql(id)).empty(); },
                                           std::chrono::seconds(90)));
        // The kill moment is drawn uniformly from 1 to 60 s after the first stored state.
        std::mt19937 random(std::random_device{}());
        const auto kill =
            std::chrono::steady_clock::now() +
            std::chrono::milliseconds(std::uniform_int_distribution<int>(1'000, 60'000)(random));
        while (std::chrono::steady_clock::now() < kill) {
            // Pairs of time and seeder bytes sent, every 250 ms; one more is taken right before
            // the kill.
            sent.emplace_back(std::chrono::steady_clock::now(), seeder.uploaded());
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        sent.emplace_back(std::chrono::steady_clock::now(), seeder.uploaded());
        child.kill9();
    }
    // The last sample stands for the kill itself.
    const auto [killedAt, sentAtKill] = sent.back();
    ASSERT_LT(sentAtKill, t.size) << "it finished before the kill";
    int64_t sentBefore = 0;  // sent up to 30 s before the kill
    // sentBefore ends as the last sample at least 30 s before the kill. With a kill 45 s in,
    // samples up to 15 s qualify; with one 20 s in, none do and lastHalfMinute is all bytes sent.
    for (const auto& [at, bytes] : sent) {
        if (killedAt - at >= std::chrono::seconds(30)) sentBefore = bytes;
    }
    const int64_t lastHalfMinute = sentAtKill - sentBefore;

    seeder.limitUpload(t, 0);
    engine.start();
    const Json done = engine.waitTask(
        id, [](const Json& x) { return isStatus(x, "done") || isStatus(x, "error"); },
        std::chrono::seconds(120));
    ASSERT_TRUE(!done.is_null() && isStatus(done, "done")) << engine.task(id).dump();
    EXPECT_EQ(readFile(engine.downloads() / "long" / "a.bin"), readFile(t.content[0]));
    // One connection to the one seeder; the state's own way to the store (the status cadence,
    // the write) may take a few seconds on a loaded machine.
    const int64_t again = seeder.uploaded() - t.size;
    // Allowance: the last half minute's bytes, one 16 KiB piece and 3 s at 256 KiB/s (768 KiB).
    // With 7 MiB in the last 30 s, about 7.8 MiB may be sent again.
    EXPECT_LE(again, lastHalfMinute + pieceSize + 3 * rate)
        << "sent again " << again << ", in the last 30 s before the kill " << lastHalfMinute;
}

TEST_F(BtApi, ConfiguredTrackersAreForPublicTorrentsOnlyAfterTheirOwnTiers) {
    fixtures::Tracker listed;  // a public tracker, as the subscribed lists give
    Json config = engine.ok("GET", "/api/v1/config");
    // The configured list holds only listed's announce URL.
    config["protocolConfig"]["bt"]["trackers"] = Json::array({listed.announceUrl()});
    engine.ok("PUT", "/api/v1/config", config);
    // The files' first tracker is down: a tracker added to that tier would be asked before
    // their second tier, and one that answers would end the announce there.
    const std::string down = "http://127.0.0.1:" + std::to_string(freePort()) + "/announce";
    // closedFile and openFile differ only in the flag of their trailing pair; the checks below
    // expect the listed tracker in openFile's state and not in closedFile's.
    const fixtures::SeededTorrent closedFile = seeder.add(
        "closed-file", {{"a.bin", 200'000}}, tracker.announceUrl(), 64 * 1024, {true, down});
    // Public, its seeder known to its second tier only.
    const fixtures::SeededTorrent openFile = seeder.add(
        "open-file", {{"a.bin", 200'000}}, tracker.announceUrl(), 64 * 1024, {false, down});
    const fixtures::SeededTorrent closedLink = seeder.add(
        "closed-link", {{"a.bin", 200'000}}, tracker.announceUrl(), 64 * 1024, {true, {}});
    // Found through the configured tracker only.
    const fixtures::SeededTorrent open =
        seeder.add("open", {{"a.bin", 200'000}}, listed.announceUrl());
    // Keyed by task id, so the loop below runs in id order, not in creation order.
    const std::map<std::string, const fixtures::SeededTorrent*> tasks = {
        {engine.create(closedFile.torrentFile.string()), &closedFile},
        {engine.create(closedLink.magnet(tracker.announceUrl())), &closedLink},
        {engine.create(open.magnet()), &open},
        {engine.create(openFile.torrentFile.string()), &openFile}};
    for (const auto& [id, t] : tasks) {
        const Json done = waitDone(id);
        ASSERT_TRUE(isStatus(done, "done")) << t->name << ": " << done.dump();
        // The stored state says where a restart announces; the magnet's torrent dropped the
        // configured tracker once its metadata said it is private.
        std::string state;
        ASSERT_TRUE(EngineHarness::waitFor(
            [&] { return !(state = storeText(engine, stateSql(id))).empty(); },
            std::chrono::seconds(10)));
        // The listed tracker is in the stored state exactly for the two public torrents.
        EXPECT_EQ(state.find(listed.announceUrl()) != std::string::npos,
                  t == &open || t == &openFile)
            << t->name;
    }
    // The private torrent from a file never started an announce at the configured tracker.
    EXPECT_EQ(listed.started(closedFile.infoHash), 0);
    EXPECT_GE(tracker.started(openFile.infoHash), 2);  // the seeder, then the engine
    EXPECT_GE(listed.started(open.infoHash), 2);       // the seeder, then the engine
}

TEST_F(BtApi, AnHttpLinkToATorrentFileIsATorrentTask) {
    const fixtures::SeededTorrent t =
        seeder.add("linked", {{"a.bin", 100'000}, {"b.bin", 20'000}}, tracker.announceUrl());
    testsupport::FileServer server;
    server.serve("/files/linked.torrent", testsupport::ServedFile::bytes(t.metainfo));
    // A query string after the .torrent path must not keep the link from being taken as a torrent.
    const std::string url = server.url("/files/linked.torrent") + "?from=page";

    // The resolve fetches the file over HTTP and answers with the torrent's hash and files.
    const Json resolved = engine.resolve(url);
    EXPECT_EQ(resolved.at("res").at("hash"), t.infoHash);
    EXPECT_EQ(resolved.at("res").at("files").size(), 2u);
    const std::string id = engine.create(url);
    ASSERT_TRUE(isStatus(waitDone(id), "done"));
    EXPECT_EQ(readFile(engine.downloads() / "linked" / "b.bin"), readFile(t.content[1]));
}

TEST_F(BtApi, NamesThatAreNotUtf8ResolveDownloadAndOutliveARestart) {
    // The torrent name and one path include byte sequences that are not valid UTF-8.
    const fixtures::SeededTorrent t = seeder.addHandMade(
        "\xff\xfe album", {{{"\xc3(", "\xff.bin"}, 100'000}, {{"ok.bin"}, 20'000}},
        tracker.announceUrl());
    testsupport::FileServer server;
    server.serve("/t.torrent", testsupport::ServedFile::bytes(t.metainfo));
    const std::string url = server.url("/t.torrent");
    const std::string id = engine.create(url);
    ASSERT_TRUE(isStatus(waitDone(id), "done"));
    // Listing all tasks must still succeed with these names among them.
    EXPECT_EQ(engine.call("GET", "/api/v1/tasks").at("code"), 0);
    int64_t bytes = 0;
    // Checked by total bytes only, so the test does not depend on how such names are written on
    // disk.
    for (const auto& f : std::filesystem::recursive_directory_iterator(engine.downloads())) {
        if (f.is_regular_file()) bytes += static_cast<int64_t>(f.file_size());
    }
    EXPECT_EQ(bytes, t.size);
    engine.stop();  // its state and names go to the store and come back
    engine.start();
    EXPECT_TRUE(isStatus(engine.task(id), "done"));
}

TEST_F(BtApi, TrackersAreAskedThroughTheConfiguredProxy) {
    ServiceDouble proxy;
    Json config = engine.ok("GET", "/api/v1/config");
    config["proxy"] =
        Json{{"enable", true},   {"system", false},
             {"scheme", "http"}, {"host", "127.0.0.1:" + std::to_string(proxy.port())},
             {"usr", ""},        {"pwd", ""}};
    engine.ok("PUT", "/api/v1/config", config);

    const fixtures::SeededTorrent t =
        seeder.add("proxied.bin", {{"", 50'000}}, tracker.announceUrl());
    // On its own thread because the call does not return while its announce is held at the proxy.
    std::thread resolve([&] {
        engine.send("POST", "/api/v1/resolve",
                    Json{{"url", t.magnet(tracker.announceUrl())}}.dump(), engine.token());
    });
    // Passes once any request reaching the proxy targets an /announce path.
    const bool viaProxy = EngineHarness::waitFor(
        [&] {
            for (const auto& r : proxy.requests()) {
                if (r.target.find("/announce") != std::string::npos) return true;
            }
            return false;
        },
        std::chrono::seconds(30));
    engine.stop();  // the resolve waits on a proxy that never forwards
    resolve.join();
    EXPECT_TRUE(viaProxy) << "the tracker was asked directly";
}

}  // namespace
