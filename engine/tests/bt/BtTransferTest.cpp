// Downloads through BtBackend from the local seeder: layout, selection, pause, delete, restart.
#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "BtTestBed.h"
#include "DelayRelay.h"

namespace dlengine::bt {
namespace {

namespace fs = std::filesystem;

class BtTransferTest : public BtTestBed {
protected:
    // Resolves the magnet, opens and starts; the transfer is not awaited.
    std::unique_ptr<Transfer> begin(const fixtures::SeededTorrent& t, const std::string& name,
                                    std::vector<int64_t> select = {}) {
        return beginLink(t.magnet(tracker->announceUrl()), name, std::move(select));
    }
    // The same from the .torrent file.
    std::unique_ptr<Transfer> beginFromFile(const fixtures::SeededTorrent& t,
                                            const std::string& name) {
        return beginLink(t.torrentFile.string(), name, {});
    }
    // choosing: how long the user looks at the files between the resolve and the task.
    std::unique_ptr<Transfer> beginLink(const std::string& link, const std::string& name,
                                        std::vector<int64_t> select,
                                        std::chrono::milliseconds choosing = {}) {
        const model::Request req = request(link);
        const model::Resource res = backend->resolve(req, {});
        std::this_thread::sleep_for(choosing);
        lastSpec = spec(req, res, name, std::move(select));
        auto transfer = backend->open(lastSpec);
        transfer->start();
        return transfer;
    }

    // Waits until the paused transfer's count stops moving, then gives it.
    static TransferProgress settled(Transfer& t) {
        int64_t last = -1;
        TransferProgress p;
        waitFor([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            p = t.progress();
            const bool same = p.downloaded == last;
            last = p.downloaded;
            return same;
        });
        return p;
    }

    // Large enough to pause halfway at the seeder's throttled rate.
    fixtures::SeededTorrent slowTorrent() {
        fixtures::SeededTorrent t = seeder->add(
            "slow", {{"one.bin", 1 << 20}, {"two.bin", 1 << 20}}, tracker->announceUrl());
        seeder->limitUpload(t, 256 * 1024);
        return t;
    }

    TransferSpec lastSpec;
};

TEST_F(BtTransferTest, MultiFileTorrentLandsInTheTargetFolder) {
    const fixtures::SeededTorrent t =
        seeder->add("album", {{"a.bin", 300'000}, {"cd/b.bin", 200'000}}, tracker->announceUrl());
    auto transfer = begin(t, "My Album");
    ASSERT_TRUE(waitComplete(*transfer)) << transfer->progress().error;

    const TransferProgress p = transfer->progress();
    EXPECT_EQ(p.total, 500'000);
    EXPECT_EQ(p.downloaded, p.total);
    EXPECT_EQ(filesBelow(downloads),
              (std::vector<std::string>{"My Album/a.bin", "My Album/cd/b.bin"}));
    EXPECT_EQ(readAll(downloads / "My Album" / "a.bin"), readAll(t.content[0]));
    EXPECT_EQ(readAll(downloads / "My Album" / "cd" / "b.bin"), readAll(t.content[1]));
}

TEST_F(BtTransferTest, SingleFileTorrentByPathIsTheTargetFile) {
    const fixtures::SeededTorrent t =
        seeder->add("movie.mkv", {{"", 400'000}}, tracker->announceUrl());
    auto transfer = beginFromFile(t, "renamed.mkv");
    ASSERT_TRUE(waitComplete(*transfer)) << transfer->progress().error;
    EXPECT_EQ(filesBelow(downloads), std::vector<std::string>{"renamed.mkv"});
    EXPECT_EQ(readAll(downloads / "renamed.mkv"), readAll(t.content[0]));
}

TEST_F(BtTransferTest, APeerThatSpeaksTcpOnlyGivesMetadataAndData) {
    // Outgoing connections try uTP first; this peer leaves the SYN unanswered.
    fixtures::Seeder tcpOnly(false);
    const fixtures::SeededTorrent t =
        tcpOnly.add("plain", {{"a.bin", 300'000}, {"b.bin", 70'000}}, tracker->announceUrl());
    auto transfer = begin(t, "plain");
    ASSERT_TRUE(waitComplete(*transfer)) << transfer->progress().error;
    EXPECT_EQ(readAll(downloads / "plain" / "a.bin"), readAll(t.content[0]));
    EXPECT_EQ(readAll(downloads / "plain" / "b.bin"), readAll(t.content[1]));
}

TEST_F(BtTransferTest, APeerThatSpeaksUtpIsReachedByUtp) {
    // The short wait for a uTP answer must not push a peer that has uTP onto TCP.
    fixtures::Seeder both;
    const fixtures::SeededTorrent t = both.add("over-utp", {{"", 200'000}}, tracker->announceUrl());
    auto transfer = beginFromFile(t, "over-utp");
    ASSERT_TRUE(waitComplete(*transfer)) << transfer->progress().error;
    EXPECT_EQ(readAll(downloads / "over-utp"), readAll(t.content[0]));
    EXPECT_EQ(both.accepted(), 0);
}

TEST_F(BtTransferTest, APeerFarAwayIsReachedByUtp) {
    // 100 ms each way, as a peer on another continent: its uTP answers must not be given up
    // for TCP. The relay is the only way to the seeder.
    fixtures::Seeder both;
    const fixtures::SeededTorrent t = both.add("far", {{"", 1 << 20}});
    fixtures::DelayRelay relay(both.port(), std::chrono::milliseconds(100));
    auto transfer =
        beginLink(t.magnet() + "&x.pe=127.0.0.1:" + std::to_string(relay.port()), "far", {});
    ASSERT_TRUE(waitComplete(*transfer)) << transfer->progress().error;
    EXPECT_EQ(readAll(downloads / "far"), readAll(t.content[0]));
    EXPECT_GE(relay.udpFromPeer(), t.size);
    EXPECT_EQ(relay.tcpFromPeer(), 0);
}

TEST_F(BtTransferTest, AMagnetTaskDownloadsOverTheConnectionOfItsResolve) {
    // A peer that speaks TCP only costs a uTP time-out and a handshake for each new
    // connection, here after the user took a few seconds to choose the files.
    fixtures::Seeder tcpOnly(false);
    // v1 only (a hybrid torrent connects afresh by its v2 hash), files on piece boundaries: no
    // piece of the file left out is written.
    const fixtures::SeededTorrent t = tcpOnly.addHandMade(
        "kept", {{{"a.bin"}, 12 * 16384}, {{"b.bin"}, 4 * 16384}, {{"c.bin"}, 5}},
        tracker->announceUrl());
    auto transfer =
        beginLink(t.magnet(tracker->announceUrl()), "Kept Name", {0, 2}, std::chrono::seconds(3));
    ASSERT_TRUE(waitComplete(*transfer)) << transfer->progress().error;
    EXPECT_EQ(tcpOnly.accepted(), 1);
    EXPECT_EQ(filesBelow(downloads),
              (std::vector<std::string>{"Kept Name/a.bin", "Kept Name/c.bin"}));
    EXPECT_EQ(readAll(downloads / "Kept Name" / "a.bin"), readAll(t.content[0]));
    EXPECT_EQ(readAll(downloads / "Kept Name" / "c.bin"), readAll(t.content[2]));
}

TEST_F(BtTransferTest, AMagnetTaskMadePausedTakesNothingUntilItStarts) {
    // Its resolve's torrent is connected and taken over; a paused task must not use that.
    const fixtures::SeededTorrent t = seeder->addHandMade(
        "held", {{{"a.bin"}, 40 * 16384}, {{"b.bin"}, 8 * 16384}}, tracker->announceUrl());
    const model::Request req = request(t.magnet(tracker->announceUrl()));
    lastSpec = spec(req, backend->resolve(req, {}), "held");
    auto transfer = backend->open(lastSpec);
    const TransferProgress held = settled(*transfer);
    EXPECT_EQ(held.downloaded, 0);
    EXPECT_TRUE(held.error.empty()) << held.error;
    EXPECT_EQ(seeder->uploaded(), 0);

    transfer->start();
    ASSERT_TRUE(waitComplete(*transfer)) << transfer->progress().error;
    EXPECT_EQ(readAll(downloads / "held" / "a.bin"), readAll(t.content[0]));
}

TEST_F(BtTransferTest, OpenWithoutAResolveOfThisRunFetchesTheMetadataFirst) {
    const fixtures::SeededTorrent t =
        seeder->add("later", {{"a.bin", 90'000}, {"b.bin", 30'000}}, tracker->announceUrl());
    const model::Request req = request(t.infoHash, tracker->announceUrl());
    const TransferSpec s = spec(req, backend->resolve(req, {}), "later", {1});
    restartBackend();  // its metadata cache is gone
    auto transfer = backend->open(s);
    EXPECT_EQ(transfer->progress().total, 30'000);
    transfer->start();
    ASSERT_TRUE(waitComplete(*transfer)) << transfer->progress().error;
    EXPECT_EQ(filesBelow(downloads), std::vector<std::string>{"later/b.bin"});
}

TEST_F(BtTransferTest, OnlySelectedFilesAreDownloadedAndCounted) {
    const fixtures::SeededTorrent t =
        seeder->add("set", {{"first.bin", 150'000}, {"second.bin", 400'000}, {"third.bin", 90'000}},
                    tracker->announceUrl());
    auto transfer = begin(t, "set", {0, 2});
    ASSERT_TRUE(waitComplete(*transfer)) << transfer->progress().error;
    const TransferProgress p = transfer->progress();
    EXPECT_EQ(p.total, 240'000);
    EXPECT_EQ(p.downloaded, 240'000);
    EXPECT_EQ(filesBelow(downloads), (std::vector<std::string>{"set/first.bin", "set/third.bin"}));
    EXPECT_EQ(readAll(downloads / "set" / "third.bin"), readAll(t.content[2]));
}

TEST_F(BtTransferTest, PauseHoldsMidTransferAndContinueFinishes) {
    const fixtures::SeededTorrent t = slowTorrent();
    auto transfer = begin(t, "slow");
    ASSERT_TRUE(waitFor([&] { return transfer->progress().downloaded > 0; }));
    transfer->pause();
    const TransferProgress held = settled(*transfer);
    EXPECT_FALSE(held.complete);
    EXPECT_LT(held.downloaded, held.total);
    EXPECT_TRUE(held.error.empty()) << held.error;

    transfer->start();
    ASSERT_TRUE(waitComplete(*transfer)) << transfer->progress().error;
    EXPECT_EQ(readAll(downloads / "slow" / "two.bin"), readAll(t.content[1]));
}

TEST_F(BtTransferTest, ContinuingAfterTheContentVanishedFetchesItAgain) {
    // The whole folder, or one file of it, deleted while the task was paused. A v1 torrent:
    // with a hybrid one, libtorrent 2.0 stops the recheck with "v1 and v2 hashes do not
    // describe the same data" (an error, never a completion).
    for (const std::string gone : {"", "one.bin"}) {
        SCOPED_TRACE(gone);
        const std::string name = "vanished" + std::to_string(gone.size());
        const fixtures::SeededTorrent t = seeder->addHandMade(
            name, {{{"one.bin"}, 1 << 20}, {{"two.bin"}, 1 << 20}}, tracker->announceUrl());
        seeder->limitUpload(t, 256 * 1024);
        auto transfer = begin(t, name);
        ASSERT_TRUE(waitFor([&] { return transfer->progress().downloaded >= t.size / 4; }));
        transfer->pause();
        settled(*transfer);
        fs::remove_all(downloads / name / gone);
        transfer->start();
        ASSERT_TRUE(waitComplete(*transfer)) << transfer->progress().error;
        EXPECT_EQ(transfer->progress().downloaded, t.size);
        // Compared whole, not printed: a failure would print megabytes.
        EXPECT_TRUE(readAll(downloads / name / "one.bin") == readAll(t.content[0]));
        EXPECT_TRUE(readAll(downloads / name / "two.bin") == readAll(t.content[1]));
    }
}

TEST_F(BtTransferTest, RemoveWithFilesDeletesOnlyTheTarget) {
    const fixtures::SeededTorrent t =
        seeder->add("pack", {{"a.bin", 70'000}, {"deep/er/b.bin", 80'000}}, tracker->announceUrl());
    std::ofstream(downloads / "unrelated.txt") << "keep me";
    auto transfer = begin(t, "pack");
    ASSERT_TRUE(waitComplete(*transfer)) << transfer->progress().error;
    ASSERT_TRUE(fs::exists(downloads / "pack" / "deep" / "er" / "b.bin"));

    transfer->remove(true);
    EXPECT_FALSE(fs::exists(downloads / "pack"));
    EXPECT_EQ(filesBelow(downloads), std::vector<std::string>{"unrelated.txt"});
}

TEST_F(BtTransferTest, RemoveWithoutFilesKeepsThem) {
    const fixtures::SeededTorrent t =
        seeder->add("keep.bin", {{"", 60'000}}, tracker->announceUrl());
    auto transfer = begin(t, "keep.bin");
    ASSERT_TRUE(waitComplete(*transfer)) << transfer->progress().error;
    transfer->remove(false);
    EXPECT_EQ(readAll(downloads / "keep.bin"), readAll(t.content[0]));
}

TEST_F(BtTransferTest, RestartResumesAHalfDoneTransferWithoutFetchingItAgain) {
    const fixtures::SeededTorrent t = slowTorrent();
    auto transfer = begin(t, "slow");
    ASSERT_TRUE(waitFor([&] { return transfer->progress().downloaded >= t.size / 2; }));
    transfer->pause();
    settled(*transfer);
    TransferSpec restored = lastSpec;
    restored.savedState = transfer->state().value_or(std::string());  // no store: it keeps it
    const int64_t before = transfer->progress().downloaded;
    ASSERT_FALSE(restored.savedState.empty());
    ASSERT_LT(before, t.size);
    const int64_t uploadedBefore = seeder->uploaded();
    transfer.reset();
    restartBackend();

    auto again = backend->open(restored);
    // Comes back with its bytes, and paused: nothing moves until start().
    ASSERT_TRUE(waitFor([&] { return again->progress().downloaded >= before; }))
        << again->progress().downloaded << " of " << before;
    EXPECT_EQ(settled(*again).downloaded, before);
    // A resolve of a hash that has a task answers from that task.
    EXPECT_EQ(backend->resolve(request(t.infoHash), {}).hash, t.infoHash);

    again->start();
    ASSERT_TRUE(waitComplete(*again)) << again->progress().error;
    EXPECT_EQ(readAll(downloads / "slow" / "one.bin"), readAll(t.content[0]));
    EXPECT_EQ(readAll(downloads / "slow" / "two.bin"), readAll(t.content[1]));
    // What was on disk is not sent again; a few pieces in flight at the pause may be.
    EXPECT_LE(seeder->uploaded() - uploadedBefore, t.size - before + 4 * 64 * 1024);
}

TEST_F(BtTransferTest, ItKeepsItsResumeStateOnlyUntilTheStoreHasIt) {
    const fixtures::SeededTorrent t =
        seeder->add("kept", {{"a.bin", 120'000}, {"b.bin", 80'000}}, tracker->announceUrl());
    const model::Request req = request(t.torrentFile.string());
    TransferSpec s = spec(req, backend->resolve(req, {}), "kept");
    std::atomic<bool> storeTakes{false};
    std::atomic<int> handedOn{0};
    std::string lastHanded;
    std::mutex handedMutex;
    s.onState = [&](const std::string& state) {
        {
            std::lock_guard lock(handedMutex);
            lastHanded = state;
        }
        ++handedOn;
        return storeTakes.load();
    };
    auto transfer = backend->open(s);
    // Opened without a saved state: there is nothing the store lacks.
    EXPECT_FALSE(transfer->state().has_value());
    transfer->start();
    ASSERT_TRUE(waitComplete(*transfer)) << transfer->progress().error;

    // The store refuses: the transfer keeps what it handed on, for the engine's next row.
    std::optional<std::string> kept;
    ASSERT_TRUE(waitFor([&] { return (kept = transfer->state()).has_value(); }));
    {
        std::lock_guard lock(handedMutex);
        EXPECT_EQ(*kept, lastHanded);
    }

    // The store takes the next one: the transfer keeps no copy of it.
    storeTakes = true;
    const int before = handedOn;
    transfer->pause();  // asks for the state with the files flushed
    ASSERT_TRUE(waitFor([&] { return handedOn > before; }));
    EXPECT_TRUE(waitFor([&] { return !transfer->state().has_value(); }));

    // What was handed on is a whole state: a new transfer of a new backend resumes from it.
    TransferSpec restored = s;
    {
        std::lock_guard lock(handedMutex);
        restored.savedState = lastHanded;
    }
    restored.onState = {};
    transfer.reset();
    restartBackend();
    auto again = backend->open(restored);
    EXPECT_FALSE(again->state().has_value());  // its saved state is the store's
    ASSERT_TRUE(waitFor([&] { return again->progress().downloaded == t.size; }));
}

TEST_F(BtTransferTest, HostileNamesStayInsideTheTarget) {
    const fixtures::SeededTorrent t = seeder->addHandMade("../outside",
                                                          {{{"..", "evil.txt"}, 20'000},
                                                           {{"/etc", "passwd"}, 20'000},
                                                           {{"a\x01"
                                                             "b.txt"},
                                                            20'000},
                                                           {{"sub", "..", "..", "up.txt"}, 20'000},
                                                           {{"x\x02"}, 100},
                                                           {{"x\x03"}, 100}},
                                                          tracker->announceUrl());
    auto transfer = beginFromFile(t, "task");
    ASSERT_TRUE(waitComplete(*transfer)) << transfer->progress().error;
    const std::vector<std::string> files = filesBelow(downloads);
    EXPECT_EQ(files.size(), 6u);
    int64_t bytes = 0;
    for (const std::string& f : files) {
        EXPECT_EQ(f.rfind("task/", 0), 0u) << f;
        bytes += static_cast<int64_t>(fs::file_size(downloads / f));
    }
    EXPECT_EQ(bytes, t.size);
    EXPECT_FALSE(fs::exists(downloads.parent_path() / "evil.txt"));
}

TEST_F(BtTransferTest, DiskFailureIsAnErrorWithAMessage) {
    const fixtures::SeededTorrent t =
        seeder->add("blocked", {{"a.bin", 50'000}, {"b.bin", 50'000}}, tracker->announceUrl());
    std::ofstream(downloads / "file") << "a file where a folder is needed";
    const model::Request req = request(t.magnet(tracker->announceUrl()));
    TransferSpec s = spec(req, backend->resolve(req, {}), "blocked");
    s.target = downloads / "file" / "blocked";
    auto transfer = backend->open(s);
    transfer->start();
    ASSERT_TRUE(waitFor([&] { return !transfer->progress().error.empty(); }));
    EXPECT_FALSE(transfer->progress().complete);
}

}  // namespace
}  // namespace dlengine::bt
