// HTTP downloads against a server that changes its file, lies in Content-Range, sends bodies
// that disagree with it and drops connections, and with the file removed under it: a task ends
// done with the bytes of one version of the file in place, or in error.
#include <gtest/gtest.h>

#include <filesystem>

#include "EngineHarness.h"
#include "FileServer.h"

using enginetest::EngineHarness;
using enginetest::Json;
using enginetest::readFile;
using testsupport::FileServer;
using testsupport::ServedFile;

namespace {

constexpr int64_t MiB = 1024 * 1024;

// Each version differs in its seed and its ETag, so a file put in its place is a different file by
// content and by validator.
ServedFile version(size_t size, unsigned seed, const std::string& etag,
                   int64_t bytesPerSecond = 0) {
    ServedFile f = ServedFile::bytes(FileServer::pattern(size, seed));
    f.etag = etag;
    f.bytesPerSecond = bytesPerSecond;
    return f;
}

int64_t downloaded(const Json& t) {
    return t.at("progress").at("downloaded").get<int64_t>();
}

class HttpIntegrity : public ::testing::Test {
protected:
    Json waitEnd(const std::string& id) {
        return engine.waitTask(id, [](const Json& t) {
            return t.at("status") == "done" || t.at("status") == "error";
        });
    }
    void waitBytes(const std::string& id, int64_t atLeast) {
        ASSERT_FALSE(
            engine.waitTask(id, [&](const Json& t) { return downloaded(t) >= atLeast; }).is_null());
    }
    // Compares with == inside EXPECT_TRUE so a mismatch prints one line instead of two strings of
    // several MiB.
    void expectDoneWith(const std::string& id, const std::string& name, const ServedFile& file) {
        const Json t = waitEnd(id);
        ASSERT_EQ(t.at("status"), "done") << t.dump();
        EXPECT_EQ(downloaded(t), static_cast<int64_t>(file.content.size()));
        EXPECT_EQ(t.at("meta").at("res").at("size"), static_cast<int64_t>(file.content.size()));
        EXPECT_TRUE(readFile(engine.downloads() / name) == file.content)
            << "the bytes of another file";
    }

    FileServer server;
    EngineHarness engine;
};

}  // namespace

// Version 1 is paused after 256 KiB and replaced by a version with another ETag; with ifRange
// false the server sends the range of the new bytes anyway, and the task must still end with the
// new file whole.
TEST_F(HttpIntegrity, AFileChangedDuringAPauseIsFetchedAgainFromTheStart) {
    struct Case {
        std::string what;
        size_t newSize;
        bool ifRange;  // the server answers a stale If-Range with the whole file
    };
    const std::vector<Case> cases = {
        {"same size", 3 * MiB, true},
        {"larger", 4 * MiB + 17, true},
        {"same size, If-Range ignored", 3 * MiB, false},
        {"smaller, If-Range ignored", 2 * MiB + 5, false},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A path per seed keeps each case's file, task and saved name apart from the others.
        const std::string path = "/changed" + std::to_string(seed) + ".bin";
        server.serve(path, version(3 * MiB, seed, "\"v1\"", 1 * MiB));
        const std::string id = engine.create(server.url(path));
        waitBytes(id, 256 * 1024);
        engine.ok("PUT", "/api/v1/tasks/" + id + "/pause");

        ServedFile next = version(c.newSize, seed + 100, "\"v2\"");
        next.ifRange = c.ifRange;
        server.serve(path, next);
        engine.ok("PUT", "/api/v1/tasks/" + id + "/continue");
        // path.substr(1) drops the leading slash, which gives the file name the task saves under.
        expectDoneWith(id, path.substr(1), next);
        ++seed;
    }
}

// Every reply breaks off after 192 KiB, so the file is swapped while the rest is still being asked
// for; the result must be the second version whole, with no bytes of the first.
TEST_F(HttpIntegrity, AFileChangedDuringTheTransferIsNotStitched) {
    ServedFile first = version(4 * MiB, 20, "\"a\"", 2 * MiB);
    first.cuts = 1000;  // every reply breaks off, so the rest is asked for again and again
    first.cutAfter = 192 * 1024;
    server.serve("/moving.bin", first);
    const std::string id = engine.create(server.url("/moving.bin"));
    waitBytes(id, 100 * 1024);

    const ServedFile second = version(4 * MiB, 21, "\"b\"");
    server.serve("/moving.bin", second);
    expectDoneWith(id, "moving.bin", second);
}

// The first lies replies name a Content-Range start shifted by 4096 bytes; after two the truth
// follows and the task finishes, while a server that keeps lying ends the task with an error
// mentioning "asked".
TEST_F(HttpIntegrity, RangesThatStartElsewhereThanAskedAreRefused) {
    struct Case {
        std::string what;
        int lies;
        bool done;
    };
    const std::vector<Case> cases = {
        {"a few lies, then the truth", 2, true},
        {"lies for good", 1000, false},
    };
    unsigned seed = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/liar" + std::to_string(seed) + ".bin";
        ServedFile liar = version(3 * MiB, seed, "\"l\"");
        liar.lies = c.lies;
        liar.lieBy = 4096;
        server.serve(path, liar);
        const std::string id = engine.create(server.url(path));
        if (c.done) {
            expectDoneWith(id, path.substr(1), liar);
        } else {
            const Json t = waitEnd(id);
            EXPECT_EQ(t.at("status"), "error") << t.dump();
            EXPECT_NE(t.value("error", std::string()).find("asked"), std::string::npos) << t.dump();
        }
        ++seed;
    }
}

// With ranges the cuts hit ranged requests, without them the single stream; more requests than
// cuts shows that a request followed each cut.
TEST_F(HttpIntegrity, DroppedConnectionsAreRetried) {
    struct Case {
        std::string what;
        bool ranges;
        int cuts;
    };
    const std::vector<Case> cases = {
        {"ranged", true, 5},
        {"one stream", false, 2},
    };
    unsigned seed = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/drops" + std::to_string(seed) + ".bin";
        ServedFile flaky = version(3 * MiB, seed, "");
        flaky.ranges = c.ranges;
        flaky.cuts = c.cuts;
        flaky.cutAfter = 300 * 1024;
        server.serve(path, flaky);
        const std::string id = engine.create(server.url(path));
        expectDoneWith(id, path.substr(1), flaky);
        EXPECT_GT(server.requests(path), c.cuts) << "each cut was followed by a retry";
        ++seed;
    }
}

// Paused after 256 KiB, then resumed against the same bytes served without ranges: the kept part
// cannot be continued, so the whole file must come again.
TEST_F(HttpIntegrity, AServerThatStopsTakingRangesIsFetchedAgainAsOneStream) {
    ServedFile ranged = version(3 * MiB, 50, "\"r\"", 1 * MiB);
    server.serve("/norange.bin", ranged);
    const std::string id = engine.create(server.url("/norange.bin"));
    waitBytes(id, 256 * 1024);
    engine.ok("PUT", "/api/v1/tasks/" + id + "/pause");

    ServedFile plain = ranged;
    plain.ranges = false;
    plain.bytesPerSecond = 0;
    server.serve("/norange.bin", plain);
    engine.ok("PUT", "/api/v1/tasks/" + id + "/continue");
    expectDoneWith(id, "norange.bin", plain);
}

// ETags and Last-Modified values that are not UTF-8 must be stored and sent back unchanged after a
// restart; staleIfRanges counts If-Range values that differ from what the server sent.
TEST_F(HttpIntegrity, ValidatorsThatAreNotUtf8AreKeptAsSentAcrossARestart) {
    struct Case {
        std::string what, etag, lastModified;
    };
    const std::vector<Case> cases = {
        {"ETag", "\"\xff\xfe-1\"", ""},
        {"Last-Modified", "", "Tue, 01 Oct 2024 10:00:00 \xe9T"},
        {"weak ETag, so If-Range takes Last-Modified", "W/\"\xff\"", "Mon, 30 Sep 2024 \xc3("},
    };
    unsigned seed = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/bytes" + std::to_string(seed) + ".bin";
        ServedFile file = version(3 * MiB, seed, c.etag, 1 * MiB);
        file.lastModified = c.lastModified;
        server.serve(path, file);
        const std::string id = engine.create(server.url(path));
        waitBytes(id, 256 * 1024);
        EXPECT_EQ(engine.call("GET", "/api/v1/tasks").at("code"), 0)
            << "one task's validators never fail the list";

        engine.stop();  // the ranges left and the validators go to the store
        engine.start();
        expectDoneWith(id, path.substr(1), file);
        EXPECT_EQ(server.staleIfRanges(path), 0) << "If-Range carried other bytes than were sent";
        ++seed;
    }
}

// The first replies replies carry a body whose size differs from their Content-Range; a server
// that never stops must end the task with an error naming gzip.
TEST_F(HttpIntegrity, ARangeWhoseBodyDisagreesWithItsContentRangeIsNeverKept) {
    using Missize = ServedFile::Missize;
    struct Case {
        std::string what;
        Missize missize;
        int replies;
        bool done;
    };
    const std::vector<Case> cases = {
        {"gzipped, then plain", Missize::gzip, 3, true},
        {"longer, then right", Missize::longer, 3, true},
        {"longer without a length, then right", Missize::longerChunked, 3, true},
        {"gzipped for good", Missize::gzip, 100000, false},
    };
    unsigned seed = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/missized" + std::to_string(seed) + ".bin";
        // Its bytes compress, as the text a server would gzip does.
        ServedFile file =
            ServedFile::bytes(std::string(3 * MiB, 'a') + FileServer::pattern(5, seed));
        file.etag = "\"m\"";
        file.missized = c.replies;
        file.missize = c.missize;
        server.serve(path, file);
        const std::string id = engine.create(server.url(path));
        if (c.done) {
            expectDoneWith(id, path.substr(1), file);
        } else {
            const Json t = waitEnd(id);
            EXPECT_EQ(t.at("status"), "error") << t.dump();
            EXPECT_NE(t.value("error", std::string()).find("gzip"), std::string::npos) << t.dump();
        }
        ++seed;
    }
}

// The file, or its whole folder, is deleted after 512 KiB; the task must fail with an error that
// names the path and says missing, and continue must fetch the whole file again.
TEST_F(HttpIntegrity, AFileRemovedWhileItDownloadsEndsInErrorAndStartsOverOnContinue) {
    struct Case {
        std::string what;
        bool ranges;
        bool folder;  // the whole download folder goes
    };
    const std::vector<Case> cases = {
        {"ranged, the file", true, false},
        {"one stream, the file", false, false},
        {"ranged, its folder", true, true},
    };
    unsigned seed = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/removed" + std::to_string(seed) + ".bin";
        // Each connection at 256 KiB/s: still downloading when the file goes.
        ServedFile file = version(4 * MiB, seed, "\"r\"", 256 * 1024);
        file.ranges = c.ranges;
        server.serve(path, file);
        const std::string id = engine.create(server.url(path));
        waitBytes(id, 512 * 1024);
        const auto target = engine.downloads() / path.substr(1);
        ASSERT_TRUE(std::filesystem::exists(target));
        if (c.folder) {
            std::filesystem::remove_all(engine.downloads());
        } else {
            std::filesystem::remove(target);
        }
        const Json failed = waitEnd(id);
        ASSERT_EQ(failed.at("status"), "error") << "done with no file: " << failed.dump();
        EXPECT_NE(failed.value("error", std::string()).find(target.string()), std::string::npos)
            << failed.dump();
        EXPECT_NE(failed.value("error", std::string()).find("missing"), std::string::npos)
            << failed.dump();

        engine.ok("PUT", "/api/v1/tasks/" + id + "/continue");
        expectDoneWith(id, path.substr(1), file);
        ++seed;
    }
}

// 8 MiB cut every 128 KiB gives 64 pieces; more than 32 requests confirms the cuts happened, and
// the task must reach done without any continue.
TEST_F(HttpIntegrity, AServerThatCutsEveryConnectionPartWayIsFinishedWithoutAContinue) {
    ServedFile cutting = version(8 * MiB, 90, "\"c\"");
    cutting.cuts = 1000000;  // every reply larger than this is cut after it
    cutting.cutAfter = 128 * 1024;
    server.serve("/cutting.bin", cutting);
    const std::string id = engine.create(server.url("/cutting.bin"));
    expectDoneWith(id, "cutting.bin", cutting);
    EXPECT_GT(server.requests("/cutting.bin"), 8 * 4) << "fewer cuts than the test is about";
}
