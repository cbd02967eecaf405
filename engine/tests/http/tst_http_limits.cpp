// HTTP downloads from servers that take only a few connections from one client and refuse
// the others: the task goes on with the connections that work and ends done.
#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "FileServer.h"

using enginetest::EngineHarness;
using enginetest::Json;
using enginetest::readFile;
using testsupport::FileServer;
using testsupport::Refusal;
using testsupport::ServedFile;

namespace {

constexpr int64_t KiB = 1024;

}  // namespace

TEST(HttpLimits, ConnectionsBeyondTheServersLimitAreGivenUpNotTheTask) {
    struct Case {
        std::string what;
        Refusal refusal;
        int limit;
    };
    const std::vector<Case> cases = {
        {"503 with Retry-After", Refusal::busy, 2},
        {"429 with Retry-After", Refusal::tooMany, 2},
        {"connections reset", Refusal::hangUp, 2},
    };
    EngineHarness engine;
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileServer server;
        server.limitConnections(c.limit, c.refusal);
        // Slow enough that the refused connections keep being refused for longer than a few
        // retries take: about 10 s at the limit.
        constexpr int64_t rate = 256 * KiB;
        ServedFile file = ServedFile::bytes(
            FileServer::pattern(static_cast<size_t>(rate * c.limit * 10), seed++));
        file.bytesPerSecond = rate;
        server.serve("/limited.bin", file);
        const std::string name = "limited" + std::to_string(seed) + ".bin";
        const std::string id = engine.create(server.url("/limited.bin"), name);
        const Json t = engine.waitTask(
            id, [](const Json& s) { return s.at("status") == "done" || s.at("status") == "error"; },
            std::chrono::seconds(120));
        EXPECT_EQ(t.value("status", ""), "done") << t.dump();
        EXPECT_TRUE(readFile(engine.downloads() / name) == file.content);
        EXPECT_GT(server.refused(), 0) << "the server never had to refuse: no limit was tested";
    }
}

// How long a server that stays busy is asked again is shown on a transfer of its own
// (tst_http_transfer): through the engine it takes a minute.
TEST(HttpLimits, ABusyServerIsAskedAgainOnlyAfterItsRetryAfter) {
    using namespace std::chrono;
    constexpr int busy = 2;
    constexpr int retryAfter = 3;
    EngineHarness engine;
    FileServer server;
    ServedFile file = ServedFile::bytes(FileServer::pattern(512 * KiB, 10));
    server.serve("/busy.bin", file);
    const Json resolved = engine.resolve(server.url("/busy.bin"));
    file.busy = busy;  // from the download on; the resolve was answered
    file.busyRetryAfter = retryAfter;
    server.serve("/busy.bin", file);
    const Json opt = Json{{"name", "busy.bin"},
                          {"path", engine.downloads().string()},
                          {"selectFiles", Json::array()}};
    const std::string id =
        engine.ok("POST", "/api/v1/tasks", Json{{"rid", resolved.at("id")}, {"opt", opt}})
            .get<std::string>();
    const Json t = engine.waitTask(
        id, [](const Json& s) { return s.at("status") == "done" || s.at("status") == "error"; });
    ASSERT_EQ(t.value("status", ""), "done") << t.dump();
    EXPECT_TRUE(readFile(engine.downloads() / "busy.bin") == file.content);
    const auto times = server.requestTimes("/busy.bin");
    ASSERT_GT(times.size(), static_cast<size_t>(busy));
    for (size_t i = 1; i <= busy; ++i) {
        EXPECT_GE(times[i] - times[i - 1], seconds(retryAfter) - milliseconds(100))
            << "request " << i << " came before Retry-After";
    }
}
