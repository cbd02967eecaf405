// One HTTP transfer on its own against the local file server, for what takes too long through
// the engine: a server that refuses every connection is given up once no byte came for the
// give-up time, and not before.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "FileServer.h"
#include "http/CurlEasy.h"
#include "http/HttpTransfer.h"
#include "util/RandomId.h"

namespace dlengine {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::FileServer;
using testsupport::ServedFile;

TEST(HttpTransfer, ABusyServerIsGivenUpOnlyOnceNoByteCameForTheGiveUpTime) {
    struct Case {
        std::string what;
        int busy;
        bool done;
    };
    const std::vector<Case> cases = {
        {"busy for good", 1 << 30, false},
        {"busy for a while", 2, true},
    };
    CurlEasy::globalInit();
    constexpr auto giveUp = std::chrono::seconds(3);
    const fs::path folder = fs::temp_directory_path() / ("dlengine-transfer-" + randomId());
    fs::create_directories(folder);
    FileServer server;
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServedFile file = ServedFile::bytes(FileServer::pattern(300 * 1024, seed));
        file.busy = c.busy;
        file.busyRetryAfter = 0;  // the growing delay alone spaces the requests
        const std::string path = "/file" + std::to_string(seed++) + ".bin";
        server.serve(path, file);
        TransferSpec spec;
        spec.req.url = server.url(path);
        spec.res = model::Resource{"f.bin", 300 * 1024, true, {}, ""};
        spec.target = folder / path.substr(1);
        spec.settings.cancelled = std::make_shared<std::atomic<bool>>(false);
        HttpTransfer transfer(spec, giveUp);

        const auto start = Clock::now();
        transfer.start();
        TransferProgress p = transfer.progress();
        while (!p.complete && p.error.empty() && Clock::now() - start < std::chrono::seconds(30)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            p = transfer.progress();
        }
        EXPECT_EQ(p.complete, c.done) << p.error;
        if (c.done) {
            EXPECT_EQ(p.downloaded, 300 * 1024);
        } else {
            EXPECT_NE(p.error.find("503"), std::string::npos) << p.error;
            EXPECT_GE(Clock::now() - start, giveUp) << "given up before the give-up time";
            EXPECT_GT(server.requests(path), 2) << "asked only once";
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace dlengine
