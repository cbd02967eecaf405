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
