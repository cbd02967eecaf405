// HTTP(S) tasks end to end: the real library, its API and a local file server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "EngineHarness.h"
#include "FileServer.h"
#include "dlengine/dlengine.h"

using enginetest::EngineHarness;
using enginetest::Json;
using enginetest::readFile;
using testsupport::FileServer;
using testsupport::ServedFile;
namespace fs = std::filesystem;

namespace {

// What the engine's log sink received, with its level.
std::mutex loggedMutex;
// Both collect and the test take loggedMutex, so entries the engine adds while a test counts them
// are never read half-written; nothing in this file clears the vector, so it only grows.
std::vector<std::pair<int32_t, std::string>> logged;
// Matches the callback that SetLogSink takes; building a std::string from text keeps the entry
// valid after the callback returns.
void collect(int32_t level, const char* text) {
    std::lock_guard lock(loggedMutex);
    logged.emplace_back(level, text);
}

// Called with 0 where only the lack of range support matters, as in throttled(body, 0, false);
// with a rate, the transfer lasts long enough for a test to pause, delete or restart mid-way.
ServedFile throttled(std::string content, int64_t bytesPerSecond, bool ranges = true) {
    ServedFile f = ServedFile::bytes(std::move(content));
    f.bytesPerSecond = bytesPerSecond;
    f.ranges = ranges;
    return f;
}

// Uses at(), so a task with no "status" field makes the test throw rather than quietly compare
// false.
bool isStatus(const Json& t, const char* status) {
    return t.at("status") == status;
}

int64_t downloaded(const Json& t) {
    return t.at("progress").at("downloaded").get<int64_t>();
}

class HttpDownloads : public ::testing::Test {
protected:
    // Ends the wait on either final state, so a failed download returns at once instead of using
    // up the 60 s deadline; callers then check which state it was.
    Json waitDone(const std::string& id) {
        return engine.waitTask(
            id, [](const Json& t) { return isStatus(t, "done") || isStatus(t, "error"); });
    }
    // Reads the whole config and writes it back with one field changed, so the PUT leaves every
    // other setting as the engine had it.
    void setMaxRunning(int n) {
        Json config = engine.ok("GET", "/api/v1/config");
        config["maxRunning"] = n;
        engine.ok("PUT", "/api/v1/config", config);
    }

    // Declared before engine, so it is destroyed after it: the engine is stopped while the file
    // server is still serving.
    FileServer server;
    EngineHarness engine;
};

}  // namespace

// Each case fixes one source of the name: the link's path, a quoted filename, filename* taking
// precedence over the plain fallback, a filename reduced to its last part, a redirect, and an
// empty file reported as size 0 with no range support.
TEST_F(HttpDownloads, ResolveReadsNameSizeAndRangeSupport) {
    const std::string body = FileServer::pattern(3000, 1);
    server.serve("/files/ranged.bin", ServedFile::bytes(body));
    server.serve("/files/plain.bin", throttled(body, 0, false));
    ServedFile named = ServedFile::bytes(body);
    named.disposition = "attachment; filename=\"report final.pdf\"";
    server.serve("/download", named);
    ServedFile extended = ServedFile::bytes(body);
    extended.disposition =
        "attachment; filename=\"fallback.txt\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A.txt";
    server.serve("/dl2", extended);
    ServedFile hostile = ServedFile::bytes(body);
    hostile.disposition = "attachment; filename=\"../../etc/evil.sh\"";
    server.serve("/dl3", hostile);
    server.redirect("/go", "/files/ranged.bin");
    server.serve("/files/empty.txt", ServedFile::bytes(""));

    struct Case {
        std::string path, name;
        int64_t size;
        bool range;
    };
    const std::vector<Case> cases = {
        {"/files/ranged.bin", "ranged.bin", 3000, true},
        {"/files/plain.bin", "plain.bin", 3000, false},
        {"/download", "report final.pdf", 3000, true},
        {"/dl2", "报告.txt", 3000, true},
        {"/dl3", "evil.sh", 3000, true},
        {"/go", "ranged.bin", 3000, true},
        {"/files/empty.txt", "empty.txt", 0, false},
    };
    for (const Case& c : cases) {
        // The request URL in files[0] must equal the link as given, so for /go the redirect
        // decides the name but the task still asks the original URL.
        const Json r = engine.resolve(server.url(c.path));
        EXPECT_FALSE(r.at("id").get<std::string>().empty()) << c.path;
        const Json& res = r.at("res");
        EXPECT_EQ(res.at("name"), c.name) << c.path;
        EXPECT_EQ(res.at("size"), c.size) << c.path;
        EXPECT_EQ(res.at("range"), c.range) << c.path;
        ASSERT_EQ(res.at("files").size(), 1u) << c.path;
        EXPECT_EQ(res.at("files")[0].at("req").at("url"), server.url(c.path)) << c.path;
    }
}

// Only a non-empty name is required here, not a particular spelling, and the file must land under
// exactly the name the resolve reported.
TEST_F(HttpDownloads, NamesThatAreNotUtf8StillResolveAndDownload) {
    struct Case {
        std::string what, path, disposition;
        std::string served;  // the path as the server reads it: percent-decoded
    };
    const std::vector<Case> cases = {
        {"filename", "/n1", "attachment; filename=\"\xff\xfe.bin\"", "/n1"},
        {"filename*", "/n2", "attachment; filename*=UTF-8''%FF%C3%28.bin", "/n2"},
        {"path of the link", "/raw%FF%FE.bin", "", "/raw\xff\xfe.bin"},
        {"control bytes", "/n3", "attachment; filename=\"\x01\x7f\xc0\x80.bin\"", "/n3"},
    };
    // Incremented per case so each served file has different bytes and an earlier case's file
    // cannot match a later comparison.
    unsigned seed = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServedFile file = ServedFile::bytes(FileServer::pattern(200 * 1024, seed++));
        file.disposition = c.disposition;
        server.serve(c.served, file);
        const Json r = engine.resolve(server.url(c.path));
        const std::string name = r.at("res").at("name").get<std::string>();
        EXPECT_FALSE(name.empty());
        const std::string id = engine.create(server.url(c.path));
        const Json t = waitDone(id);
        ASSERT_TRUE(isStatus(t, "done")) << t.dump();
        // Listing after each case shows that a task holding such a name still serializes into a
        // successful reply.
        EXPECT_EQ(engine.call("GET", "/api/v1/tasks").at("code"), 0);
        EXPECT_EQ(readFile(engine.downloads() / name), file.content);
    }

    // A link sent with bytes that are not UTF-8 is no JSON text: refused with a reason.
    const auto reply =
        engine.send("POST", "/api/v1/resolve", "{\"url\":\"" + server.url("/raw\xff.bin") + "\"}",
                    engine.token());
    // A rejected body still gets HTTP 200; the refusal is in the JSON code, and send returns the
    // body unparsed, hence Json::parse.
    ASSERT_EQ(reply.status, 200);
    EXPECT_NE(Json::parse(reply.body).at("code"), 0) << reply.body;
    EXPECT_EQ(engine.call("GET", "/api/v1/tasks").at("code"), 0);
}

// Covers a 500 reply, a path never served, and a loopback port where nothing listens; call is used
// rather than ok, because ok fails the test on a non-zero code.
TEST_F(HttpDownloads, ResolveReportsServerFailures) {
    server.fail("/broken", 500);
    for (const std::string& url :
         {server.url("/broken"), server.url("/absent"), std::string("http://127.0.0.1:1/x")}) {
        const Json result = engine.call("POST", "/api/v1/resolve", Json{{"url", url}});
        EXPECT_NE(result.at("code"), 0) << url;
        EXPECT_FALSE(result.at("msg").get<std::string>().empty()) << url;
    }
}

// The extra 123 bytes make the size no round number, so the last part of the file is a short one.
TEST_F(HttpDownloads, SegmentedDownloadCompletesWithTheExactBytes) {
    const std::string body = FileServer::pattern(6 * 1024 * 1024 + 123, 2);
    server.serve("/big.bin", ServedFile::bytes(body));
    // The query holds a percent-escape so the stored URL can be checked to be kept exactly as
    // sent, neither decoded nor re-encoded.
    const std::string url = server.url("/big.bin") + "?token=a%20b&x=1";
    const std::string id = engine.create(url);

    const Json done = waitDone(id);
    ASSERT_TRUE(isStatus(done, "done")) << done.dump();
    EXPECT_EQ(done.at("meta").at("req").at("url"), url);
    EXPECT_EQ(downloaded(done), static_cast<int64_t>(body.size()));
    EXPECT_EQ(done.at("meta").at("res").at("size"), static_cast<int64_t>(body.size()));
    EXPECT_EQ(readFile(engine.downloads() / "big.bin"), body);
    // More than two requests means the probe was followed by at least two ranged GETs rather than
    // one stream.
    EXPECT_GT(server.requests("/big.bin"), 2) << "one probe and several ranged connections";
}

TEST_F(HttpDownloads, ServerWithoutRangesIsFetchedInOneStream) {
    const std::string body = FileServer::pattern(3 * 1024 * 1024, 3);
    server.serve("/plain.bin", throttled(body, 0, false));
    const std::string id = engine.create(server.url("/plain.bin"));

    const Json done = waitDone(id);
    ASSERT_TRUE(isStatus(done, "done")) << done.dump();
    EXPECT_EQ(readFile(engine.downloads() / "plain.bin"), body);
    // Exactly two: any retry or ranged attempt against this server would raise the count.
    EXPECT_EQ(server.requests("/plain.bin"), 2) << "the probe and one stream";
}

// requestBody names the link itself and no rid, so the create has no earlier resolve to take from.
TEST_F(HttpDownloads, CreatingFromARequestResolvesOnTheWay) {
    const std::string body = FileServer::pattern(5000, 4);
    server.serve("/direct.bin", ServedFile::bytes(body));
    const std::string id = engine.ok("POST", "/api/v1/tasks",
                                     engine.requestBody(server.url("/direct.bin"), "direct.bin"));
    ASSERT_TRUE(isStatus(waitDone(id), "done"));
    EXPECT_EQ(readFile(engine.downloads() / "direct.bin"), body);
}

// The first task from a resolve takes the resolve's id; once that id is held, the second create
// must get a fresh one.
TEST_F(HttpDownloads, ATaskCreatedFromAResolveTakesTheResolveId) {
    server.serve("/f.bin", ServedFile::bytes(FileServer::pattern(100, 5)));
    const Json r = engine.resolve(server.url("/f.bin"));
    const Json opt = Json{{"name", "f.bin"}, {"path", engine.downloads().string()}};
    EXPECT_EQ(engine.ok("POST", "/api/v1/tasks", Json{{"rid", r.at("id")}, {"opt", opt}}),
              r.at("id"));
    // A second task from the same resolve is another task.
    EXPECT_NE(engine.ok("POST", "/api/v1/tasks", Json{{"rid", r.at("id")}, {"opt", opt}}),
              r.at("id"));
}

// The resolve has to survive stop and start, since its id is used only after the restart.
TEST_F(HttpDownloads, AResolveIdOutlivesARestartAndAnUnknownOneHasItsOwnCode) {
    const std::string body = FileServer::pattern(3000, 6);
    server.serve("/later.bin", ServedFile::bytes(body));
    const Json r = engine.resolve(server.url("/later.bin"));
    engine.stop();
    engine.start();

    const Json opt = Json{{"name", "later.bin"}, {"path", engine.downloads().string()}};
    const std::string id =
        engine.ok("POST", "/api/v1/tasks", Json{{"rid", r.at("id")}, {"opt", opt}});
    ASSERT_TRUE(isStatus(waitDone(id), "done"));
    EXPECT_EQ(readFile(engine.downloads() / "later.bin"), body);

    // The client resolves again on this code, so no other failure may carry it.
    const Json unknown =
        engine.call("POST", "/api/v1/tasks", Json{{"rid", "no-such-resolve"}, {"opt", opt}});
    // Code 2 means an unknown rid, while an empty path in opt must give code 1 and not 2.
    EXPECT_EQ(unknown.at("code"), 2) << unknown.dump();
    const Json bad = engine.call("POST", "/api/v1/tasks",
                                 Json{{"rid", r.at("id")}, {"opt", {{"name", "x"}, {"path", ""}}}});
    EXPECT_EQ(bad.at("code"), 1) << bad.dump();
    // A single listed task shows that neither refused create left a task behind.
    EXPECT_EQ(engine.ok("GET", "/api/v1/tasks?").size(), 1u);
}

// 2 MiB at 1 MiB/s takes about two seconds, long enough to pause once 100 KiB have arrived.
TEST_F(HttpDownloads, PauseKeepsTheBytesAndContinueFinishes) {
    const std::string body = FileServer::pattern(2 * 1024 * 1024, 6);
    server.serve("/slow.bin", throttled(body, 1024 * 1024));
    const std::string id = engine.create(server.url("/slow.bin"));
    ASSERT_FALSE(
        engine.waitTask(id, [](const Json& t) { return downloaded(t) > 100 * 1024; }).is_null());

    engine.ok("PUT", "/api/v1/tasks/" + id + "/pause");
    const Json paused = engine.task(id);
    ASSERT_TRUE(isStatus(paused, "pause")) << paused.dump();
    // Read straight after the pause call, so the reported speed must already be 0.
    EXPECT_EQ(paused.at("progress").at("speed"), 0);
    const int64_t kept = downloaded(paused);
    const int64_t servedAtPause = server.bytesServed("/slow.bin");
    EXPECT_GT(kept, 0);

    engine.ok("PUT", "/api/v1/tasks/" + id + "/continue");
    const Json running = engine.task(id);
    // Read straight after continue: the count may only grow from what the pause kept.
    EXPECT_GE(downloaded(running), kept) << "continue starts from what was kept";
    const Json done = waitDone(id);
    ASSERT_TRUE(isStatus(done, "done")) << done.dump();
    EXPECT_EQ(readFile(engine.downloads() / "slow.bin"), body);
    // Fewer bytes served after the pause than the whole body means the transfer went on from the
    // kept bytes instead of starting over.
    EXPECT_LT(server.bytesServed("/slow.bin") - servedAtPause, static_cast<int64_t>(body.size()))
        << "the kept bytes were not fetched again";
}

// 4 MiB at 512 KiB/s lasts about eight seconds, so the task is still running when its speed first
// turns positive.
TEST_F(HttpDownloads, SpeedIsReportedInBytesPerSecond) {
    server.serve("/speed.bin", throttled(FileServer::pattern(4 * 1024 * 1024, 7), 512 * 1024));
    const std::string id = engine.create(server.url("/speed.bin"));
    const Json t = engine.waitTask(
        id, [](const Json& x) { return x.at("progress").at("speed").get<int64_t>() > 0; });
    ASSERT_FALSE(t.is_null());
    EXPECT_TRUE(isStatus(t, "running"));
    // force=true removes the task with its file, so nothing keeps downloading after the test.
    engine.ok("DELETE", "/api/v1/tasks/" + id + "?force=true");
}

// The running task is deleted part-way with force=true and loses its file; the finished one is
// deleted with force=false and keeps it; neighbour.txt belongs to no task and must stay.
TEST_F(HttpDownloads, DeleteWithFilesRemovesOnlyTheTasksFile) {
    const std::string body = FileServer::pattern(2 * 1024 * 1024, 8);
    server.serve("/gone.bin", throttled(body, 256 * 1024));
    server.serve("/kept.bin", ServedFile::bytes(body));
    std::ofstream(engine.downloads() / "neighbour.txt") << "stay";

    const std::string running = engine.create(server.url("/gone.bin"));
    ASSERT_FALSE(
        engine.waitTask(running, [](const Json& t) { return downloaded(t) > 0; }).is_null());
    const std::string finished = engine.create(server.url("/kept.bin"));
    ASSERT_TRUE(isStatus(waitDone(finished), "done"));

    engine.ok("DELETE", "/api/v1/tasks/" + running + "?force=true");
    engine.ok("DELETE", "/api/v1/tasks/" + finished + "?force=false");
    EXPECT_TRUE(engine.ok("GET", "/api/v1/tasks?").empty());
    EXPECT_FALSE(fs::exists(engine.downloads() / "gone.bin"));
    EXPECT_EQ(readFile(engine.downloads() / "kept.bin"), body) << "force=false keeps the files";
    EXPECT_EQ(readFile(engine.downloads() / "neighbour.txt"), "stay");
}

// 4 MiB at 1 MiB/s gives several seconds in which to stop the engine with part of the file on
// disk.
TEST_F(HttpDownloads, ARestartCarriesOnFromDisk) {
    const std::string body = FileServer::pattern(4 * 1024 * 1024, 9);
    server.serve("/resume.bin", throttled(body, 1024 * 1024));
    const std::string id = engine.create(server.url("/resume.bin"));
    ASSERT_FALSE(
        engine.waitTask(id, [](const Json& t) { return downloaded(t) > 512 * 1024; }).is_null());
    // The saved state is at least as old as the last flush; the bytes it names are on disk.
    ASSERT_TRUE(EngineHarness::waitFor([&] { return downloaded(engine.task(id)) > 1024 * 1024; }));

    engine.stop();
    const int64_t servedBefore = server.bytesServed("/resume.bin");
    engine.start();
    const Json back = engine.task(id);
    ASSERT_FALSE(back.is_null());
    // It was running when the engine stopped, so it runs again without a continue.
    EXPECT_TRUE(isStatus(back, "running")) << back.dump();
    const int64_t kept = downloaded(back);
    EXPECT_GT(kept, 0);

    const Json done = waitDone(id);
    ASSERT_TRUE(isStatus(done, "done")) << done.dump();
    EXPECT_EQ(readFile(engine.downloads() / "resume.bin"), body);
    // Refetching at most 1 MiB beyond the gap: with 1.5 MiB kept, at most 2.5 + 1 = 3.5 MiB may be
    // served after the restart.
    EXPECT_LE(server.bytesServed("/resume.bin") - servedBefore,
              static_cast<int64_t>(body.size()) - kept + 1024 * 1024)
        << "after the restart only the missing part (plus a little) was fetched";

    // A second restart checks that the done state is saved too, not only a running one.
    engine.stop();
    engine.start();
    EXPECT_TRUE(isStatus(engine.task(id), "done")) << "a finished task stays done";
}

// Three 1 MiB files at 512 KiB/s take about two seconds each, so the queue can be seen before
// anything finishes.
TEST_F(HttpDownloads, MaxRunningQueuesTheRestAsWait) {
    setMaxRunning(1);
    const std::string body = FileServer::pattern(1024 * 1024, 10);
    server.serve("/a.bin", throttled(body, 512 * 1024));
    server.serve("/b.bin", throttled(body, 512 * 1024));
    server.serve("/c.bin", throttled(body, 512 * 1024));
    const std::string a = engine.create(server.url("/a.bin"));
    const std::string b = engine.create(server.url("/b.bin"));
    const std::string c = engine.create(server.url("/c.bin"));
    EXPECT_TRUE(isStatus(engine.task(a), "running"));
    EXPECT_TRUE(isStatus(engine.task(b), "wait"));
    EXPECT_TRUE(isStatus(engine.task(c), "wait"));
    // One request only: the resolve's probe, with no download started for a waiting task.
    EXPECT_EQ(server.requests("/b.bin"), 1) << "a waiting task has only been resolved";

    // Pausing the running one hands its place to the first in line.
    // The list of the moving statuses follows each change, in creation order.
    const auto moving = [&] {
        std::vector<std::string> ids;
        for (const Json& t :
             engine.ok("GET", "/api/v1/tasks?status=ready&status=running&status=wait"))
            ids.push_back(t.at("id"));
        return ids;
    };
    engine.ok("PUT", "/api/v1/tasks/" + a + "/pause");
    EXPECT_TRUE(isStatus(engine.task(b), "running"));
    EXPECT_TRUE(isStatus(engine.task(c), "wait"));
    EXPECT_EQ(moving(), (std::vector<std::string>{b, c}));
    engine.ok("PUT", "/api/v1/tasks/" + a + "/continue");
    // Continuing a paused task under the limit queues it instead of taking the slot back from b.
    EXPECT_TRUE(isStatus(engine.task(a), "wait"));
    EXPECT_EQ(moving(), (std::vector<std::string>{a, b, c}));

    // Finishing one starts the next; at no time do two run.
    std::vector<std::string> order;
    // Each poll records a task when it becomes the running one, so a task seen running across many
    // polls is listed only once.
    ASSERT_TRUE(EngineHarness::waitFor([&] {
        int runningNow = 0;
        bool allDone = true;
        for (const Json& t : engine.ok("GET", "/api/v1/tasks?")) {
            runningNow += isStatus(t, "running") ? 1 : 0;
            allDone = allDone && isStatus(t, "done");
            if (isStatus(t, "running") && (order.empty() || order.back() != t.at("id"))) {
                order.push_back(t.at("id"));
            }
        }
        // Checked on every poll: a failure is recorded if two tasks ever run at once, but the wait
        // goes on.
        EXPECT_LE(runningNow, 1);
        return allDone;
    }));
    // a runs last because its continue put it behind c in the queue.
    EXPECT_EQ(order, (std::vector<std::string>{b, c, a}));

    // All three are done and none waits, so both filters together must still match all three.
    const Json filtered = engine.ok("GET", "/api/v1/tasks?status=done&status=wait");
    EXPECT_EQ(filtered.size(), 3u);
    EXPECT_TRUE(engine.ok("GET", "/api/v1/tasks?status=running").empty());
}

// held is paused while still waiting, and first is paused then continued so it queues behind
// second; after the restart each of the three must come back in the state it had.
TEST_F(HttpDownloads, ARestartKeepsWhatRanAheadOfTheQueueAndWhatTheUserPaused) {
    setMaxRunning(1);
    const std::string body = FileServer::pattern(1024 * 1024, 12);
    for (const char* path : {"/first.bin", "/second.bin", "/held.bin"})
        server.serve(path, throttled(body, 256 * 1024));
    const std::string first = engine.create(server.url("/first.bin"));
    const std::string second = engine.create(server.url("/second.bin"));
    const std::string held = engine.create(server.url("/held.bin"));
    engine.ok("PUT", "/api/v1/tasks/" + held + "/pause");
    // The first gives its place to the second and queues behind it.
    engine.ok("PUT", "/api/v1/tasks/" + first + "/pause");
    engine.ok("PUT", "/api/v1/tasks/" + first + "/continue");
    ASSERT_TRUE(isStatus(engine.task(second), "running"));

    engine.stop();
    engine.start();
    const std::vector<std::pair<std::string, const char*>> expected = {
        {second, "running"}, {first, "wait"}, {held, "pause"}};
    for (const auto& [id, status] : expected) {
        EXPECT_TRUE(isStatus(engine.task(id), status)) << engine.task(id).dump();
    }
    ASSERT_TRUE(isStatus(waitDone(second), "done"));
    ASSERT_TRUE(isStatus(waitDone(first), "done"));
    EXPECT_EQ(readFile(engine.downloads() / "first.bin"), body);
    // Checked after the others finish: a task the user paused is never started by the queue.
    EXPECT_TRUE(isStatus(engine.task(held), "pause"));
}

// Snapshots the folder above downloads() before and after, so a file written beside the task
// folder shows up as a new entry.
TEST_F(HttpDownloads, HostileNamesStayInsideTheTaskFolder) {
    const std::string body = FileServer::pattern(1000, 11);
    server.serve("/n.bin", ServedFile::bytes(body));
    const fs::path outside = engine.downloads().parent_path();
    const auto entriesOutside = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(outside)) {
            names.insert(e.path().filename().string());
        }
        return names;
    };
    const auto before = entriesOutside();

    struct Case {
        std::string name, expected;
    };
    // Slashes and backslashes become underscores, a bare ".." becomes "_", and an empty name falls
    // back to the link's own file name.
    const std::vector<Case> cases = {
        {"../escape.bin", ".._escape.bin"},
        {"/etc/evil.bin", "_etc_evil.bin"},
        {"a/b/c.bin", "a_b_c.bin"},
        {"..", "_"},
        {"", "n.bin"},
        {"..\\win.bin", ".._win.bin"},
    };
    for (const Case& c : cases) {
        const std::string id = engine.create(server.url("/n.bin"), c.name.empty() ? "" : c.name);
        const Json done = waitDone(id);
        ASSERT_TRUE(isStatus(done, "done")) << c.name << " " << done.dump();
        // The task names the file it really wrote.
        EXPECT_EQ(done.at("meta").at("opts").at("name"), c.expected) << c.name;
        EXPECT_EQ(readFile(engine.downloads() / c.expected), body) << c.name;
    }
    EXPECT_EQ(entriesOutside(), before);
    EXPECT_FALSE(fs::exists("/etc/evil.bin"));
}

// A file the user already had takes the plain name, so both tasks must pick numbered names, each a
// different one.
TEST_F(HttpDownloads, AnExistingFileIsNeverOverwritten) {
    const std::string body = FileServer::pattern(1000, 12);
    server.serve("/same.bin", ServedFile::bytes(body));
    std::ofstream(engine.downloads() / "same.bin") << "mine";

    const std::string first = engine.create(server.url("/same.bin"));
    const std::string second = engine.create(server.url("/same.bin"));
    ASSERT_TRUE(isStatus(waitDone(first), "done"));
    ASSERT_TRUE(isStatus(waitDone(second), "done"));
    EXPECT_EQ(readFile(engine.downloads() / "same.bin"), "mine");
    EXPECT_EQ(readFile(engine.downloads() / "same (1).bin"), body);
    EXPECT_EQ(readFile(engine.downloads() / "same (2).bin"), body)
        << "two tasks never share a name";
    // Each task names where its content really is.
    EXPECT_EQ(engine.task(first).at("meta").at("opts").at("name"), "same (1).bin");
    EXPECT_EQ(engine.task(second).at("meta").at("opts").at("name"), "same (2).bin");

    // Deleting with files removes the task's own copy, not the file it avoided.
    engine.ok("DELETE", "/api/v1/tasks/" + first + "?force=true");
    EXPECT_FALSE(fs::exists(engine.downloads() / "same (1).bin"));
    EXPECT_EQ(readFile(engine.downloads() / "same.bin"), "mine");
}

TEST_F(HttpDownloads, AFailingServerEndsTheTaskInError) {
    ServedFile flaky = ServedFile::bytes(FileServer::pattern(2 * 1024 * 1024, 13));
    flaky.failAfter = 1;  // the probe succeeds, every download request fails
    server.serve("/flaky.bin", flaky);
    // Set before create so the failure is captured, and reset after the wait so the sink's entries
    // come from this test only.
    SetLogSink(&collect);
    const std::string id = engine.create(server.url("/flaky.bin"));
    const Json t = waitDone(id);
    SetLogSink(nullptr);
    EXPECT_TRUE(isStatus(t, "error")) << t.dump();
    EXPECT_FALSE(t.value("error", std::string{}).empty()) << "the client needs to see why";
    {
        // The log says it too.
        std::lock_guard lock(loggedMutex);
        const std::pair<int32_t, std::string> failed{
            DLENGINE_LOG_ERROR,
            "task " + id + " (flaky.bin) failed: " + t.value("error", std::string{})};
        // Exactly one entry: the failure is logged once with the same text as the task's error,
        // not once per failed request.
        EXPECT_EQ(std::count(logged.begin(), logged.end(), failed), 1);
    }

    // Continue tries again; a server that works again lets it finish.
    flaky.failAfter = -1;
    server.serve("/flaky.bin", flaky);
    engine.ok("PUT", "/api/v1/tasks/" + id + "/continue");
    const Json done = waitDone(id);
    EXPECT_TRUE(isStatus(done, "done"));
    // The error field must go once the retried task is done.
    EXPECT_FALSE(done.contains("error")) << done.dump();
    EXPECT_EQ(readFile(engine.downloads() / "flaky.bin"), flaky.content);
}

// 90 characters of three bytes each plus ".bin" make 274 bytes, and the long ASCII path gives 300,
// both above the 255-byte limit that name.size() is checked against.
TEST_F(HttpDownloads, NamesOverTheFileSystemsLimitAreShortenedAndStillUnique) {
    std::string cjk;
    std::string cjkEncoded;
    for (int i = 0; i < 90; ++i) {
        cjk += "\xe4\xb8\xad";  // 中
        cjkEncoded += "%E4%B8%AD";
    }
    const std::string ascii(296, 'a');
    struct Case {
        std::string what, path, disposition, optName;
        std::string served;  // the path as the server reads it
    };
    const std::vector<Case> cases = {
        {"Content-Disposition, 90 CJK characters", "/d1",
         "attachment; filename=\"" + cjk + ".bin\"", "", "/d1"},
        {"filename*, 90 CJK characters", "/d2",
         "attachment; filename*=UTF-8''" + cjkEncoded + ".bin", "", "/d2"},
        {"the link's path, 300 bytes", "/" + ascii + ".bin", "", "", "/" + ascii + ".bin"},
        {"the create's name, 90 CJK characters", "/d3", "", cjk + ".bin", "/d3"},
    };
    unsigned seed = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServedFile file = ServedFile::bytes(FileServer::pattern(100 * 1024, seed++));
        file.disposition = c.disposition;
        server.serve(c.served, file);
        std::vector<std::string> names;
        // Each case creates the same file twice, so shortening must still leave room for the name
        // that keeps the copies apart.
        for (int copy = 0; copy < 2; ++copy) {
            // optName is empty in the first three cases, so the name comes from the server's
            // header or from the link.
            const std::string id = engine.create(server.url(c.path), c.optName);
            const Json t = waitDone(id);
            ASSERT_TRUE(isStatus(t, "done")) << t.dump();
            const std::string name = t.at("meta").at("opts").at("name").get<std::string>();
            EXPECT_LE(name.size(), 255u);
            EXPECT_TRUE(name.ends_with(".bin")) << name;
            // Only the long-path case has a path over 10 bytes; three bytes are one whole
            // character of the CJK name, so the name's start must survive shortening intact.
            EXPECT_EQ(name.substr(0, 3), (c.path.size() > 10 ? ascii : cjk).substr(0, 3));
            EXPECT_EQ(readFile(engine.downloads() / name), file.content);
            names.push_back(name);
        }
        EXPECT_NE(names[0], names[1]) << "two tasks share one file";
    }
}
