// The local API under hostile requests: deep nesting, control characters in paths and names,
// oversized and chunked bodies, oversized heads, slow senders, and a Stop while requests hang.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "EngineHarness.h"
#include "FileServer.h"
#include "SilentHost.h"
#include "dlengine/dlengine.h"

using enginetest::EngineHarness;
using enginetest::Json;
using testsupport::FileServer;
using testsupport::ServedFile;
using Clock = std::chrono::steady_clock;

namespace {

// Builds `levels` opening brackets followed by as many closing ones, so nested(2) gives "[[]]";
// the callers use 100000 levels, which is 200000 bytes of array nesting.
std::string nested(size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// Elapsed time on the steady clock as fractional seconds, so polls can be timed below one second.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A plain TCP connection to the API, for requests an HTTP client would not send.
class RawClient {
public:
    // Connects to the loopback address on the given port; connected_ keeps the outcome, so a
    // failed connect makes every later send return false instead of writing to an unconnected
    // socket.
    explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        const timeval limit{2, 0};  // a peer that stops reading must not block the test
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    // Closes the descriptor even when connect failed; copying is deleted so no two objects close
    // the same descriptor.
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Loops because one ::send may take fewer bytes than asked. MSG_NOSIGNAL turns a write to a
    // closed peer into an error instead of a SIGPIPE that would end the test process. After one
    // failure, or a 2-second send timeout, connected_ stays false, so this and every later call
    // return false at once; the tests use that to see that the engine stopped reading.
    bool send(std::string_view bytes) {
        while (connected_ && !bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                connected_ = false;
                break;
            }
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return connected_;
    }

    // What the server sent before it closed the connection or the time ran out.
    std::string reply(std::chrono::seconds timeout, bool* closed = nullptr) {
        // SO_RCVTIMEO bounds each recv, not the whole call, so a peer that keeps sending now and
        // then can hold this loop longer than `timeout`.
        const timeval limit{static_cast<time_t>(timeout.count()), 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string out;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // Zero is an orderly close and a reset also counts as closed; a receive timeout leaves
            // *closed false. errno is only read when n is negative, because of the short-circuit.
            if (n <= 0) {
                if (closed != nullptr) {
                    *closed = n == 0 || errno == ECONNRESET;
                }
                return out;
            }
            out.append(buf, static_cast<size_t>(n));
        }
    }

private:
    int fd_;
    bool connected_ = false;
};

// Keeps the status line: everything before the first CRLF, the whole reply when there is none, and
// "" for an empty reply.
std::string statusOf(const std::string& reply) {
    return reply.substr(0, reply.find("\r\n"));
}

}  // namespace

// Each hostile body must still get HTTP 200 with a JSON envelope whose code is nonzero and whose
// msg is not empty; afterwards no task exists, nothing was written to the downloads folder, and
// the configuration still reads.
TEST(HostileRequests, AreAnsweredWithAnErrorAndLeaveTheEngineServing) {
    FileServer server;
    server.serve("/f.bin", ServedFile::bytes(FileServer::pattern(1000, 70)));
    EngineHarness engine;
    const std::string rid = engine.resolve(server.url("/f.bin")).at("id");
    const std::string folder = engine.downloads().string();
    // Builds a task-creation body; Json::dump escapes the control characters, so they reach the
    // engine as JSON escapes inside valid JSON.
    const auto create = [&](const std::string& path, const std::string& name) {
        return Json{{"rid", rid}, {"opt", {{"name", name}, {"path", path}}}}.dump();
    };
    const std::string deep = nested(100000);

    struct Case {
        std::string what, method, path, body;
    };
    // The NUL cases pass an explicit length because the std::string constructor taking only a char
    // pointer stops at the first NUL.
    const std::vector<Case> cases = {
        {"nested req.extra", "POST", "/api/v1/resolve",
         R"({"url":")" + server.url("/f.bin") + R"(","extra":)" + deep + "}"},
        {"nested opt.extra", "POST", "/api/v1/tasks",
         R"({"rid":")" + rid + R"(","opt":{"name":"x","path":")" + folder + R"(","extra":)" + deep +
             "}}"},
        {"nested configuration", "PUT", "/api/v1/config", R"({"proxy":{},"extra":)" + deep + "}"},
        {"NUL in the path", "POST", "/api/v1/tasks",
         create(folder + std::string("/a\0b", 4), "x.bin")},
        {"newline in the path", "POST", "/api/v1/tasks", create(folder + "/a\nb", "x.bin")},
        {"escape in the path", "POST", "/api/v1/tasks", create(folder + "/\x1b[2J", "x.bin")},
        {"NUL in the name", "POST", "/api/v1/tasks", create(folder, std::string("x\0.bin", 6))},
        {"bell in the name", "POST", "/api/v1/tasks", create(folder, "x\a.bin")},
        {"NUL in the link", "POST", "/api/v1/resolve",
         Json{{"url", server.url("/f.bin") + std::string("\0", 1)}}.dump()},
    };
    for (const Case& c : cases) {
        const auto reply = engine.send(c.method, c.path, c.body, engine.token());
        // ASSERT rather than EXPECT, because parsing the body below only makes sense for a 200
        // reply.
        ASSERT_EQ(reply.status, 200) << c.what;
        const Json result = Json::parse(reply.body);
        EXPECT_NE(result.at("code"), 0) << c.what;
        EXPECT_FALSE(result.at("msg").get<std::string>().empty()) << c.what;
    }
    // No case may have created a task, not even those with an acceptable name or path.
    EXPECT_TRUE(engine.ok("GET", "/api/v1/tasks?").empty());
    EXPECT_TRUE(std::filesystem::is_empty(engine.downloads()));
    EXPECT_EQ(engine.ok("GET", "/api/v1/config").at("proxy").type(), Json::value_t::object);
}

TEST(HostileRequests, BodiesOverTheCapAreCutOffWhateverTheEncoding) {
    EngineHarness engine;
    // The head lacks its closing blank line, so each connection below adds its own framing header
    // and the blank line.
    const std::string head =
        "POST /api/v1/resolve HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Api-Token: " + engine.token() +
        "\r\nContent-Type: application/json\r\n";

    // The engine answers 413 and closes; the reply may be lost to the reset of the unread rest.
    const auto tooLong =
        engine.send("POST", "/api/v1/resolve", std::string(9u << 20, ' '), engine.token());
    // 9u << 20 is a 9 MiB body of spaces; a status of 0 is accepted for the lost reply the comment
    // above describes.
    EXPECT_TRUE(tooLong.status == 413 || tooLong.status == 0) << tooLong.status;

    RawClient chunked(engine.port());
    ASSERT_TRUE(chunked.send(head + "Transfer-Encoding: chunked\r\n\r\n"));
    // The chunk size line "10000" is hexadecimal, which is 0x10000 = 65536 bytes, matching the
    // data that follows.
    const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
    int64_t sent = 0;
    // Pushes 64 KiB per round until 256 MiB is sent or a send fails; once the engine stops
    // reading, the socket buffers fill and the 2-second send timeout ends the loop.
    while (sent < (256 << 20) && chunked.send(chunk)) {
        sent += 0x10000;
    }
    // 64 MiB leaves room for what the kernel buffers still take in after the engine has stopped
    // reading.
    EXPECT_LT(sent, 64 << 20) << "the engine kept reading a chunked body far past its cap";
    const std::string refused = statusOf(chunked.reply(std::chrono::seconds(10)));
    // An empty status is accepted because the reply may be lost to the reset; otherwise " 4"
    // matches any 4xx status in "HTTP/1.1 4..".
    EXPECT_TRUE(refused.empty() || refused.find(" 4") != std::string::npos) << refused;

    RawClient compressed(engine.port());
    // A four-byte gzip-encoded body is small enough to pass the cap, so only the encoding itself
    // can draw the expected 415.
    ASSERT_TRUE(compressed.send(head + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd"));
    EXPECT_EQ(statusOf(compressed.reply(std::chrono::seconds(10))),
              "HTTP/1.1 415 Unsupported Media Type");

    EXPECT_TRUE(engine.ok("GET", "/api/v1/tasks?").empty());
}

// Thirty connections each send one byte of a request line and then one more byte each second,
// while thirty resolves of links on the silent host stay open; polls must still be answered.
TEST(HostileRequests, SlowSendersAndSlowResolvesDoNotHoldUpPolls) {
    SilentHost silent;
    EngineHarness engine;
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 30; ++i) {
        slow.push_back(std::make_unique<RawClient>(engine.port()));
        slow.back()->send("G");
    }
    // Atomic because the main thread sets it while the trickle thread reads it.
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (auto& c : slow) {
                c->send("E");
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });
    std::vector<std::thread> resolves;
    for (int i = 0; i < 30; ++i) {
        resolves.emplace_back([&, i] {
            engine.send("POST", "/api/v1/resolve",
                        Json{{"url", silent.root() + "/r" + std::to_string(i)}}.dump(),
                        engine.token());
        });
    }
    // Gives the connections and resolves half a second to reach the engine before the polls start.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    double slowest = 0;
    for (int i = 0; i < 10; ++i) {
        const auto start = Clock::now();
        const auto reply = engine.send("GET", "/api/v1/tasks?", "", engine.token());
        // Keeps the longest of the ten polls, so a single stalled poll fails the bound.
        slowest = std::max(slowest, secondsSince(start));
        EXPECT_EQ(reply.status, 200);
    }
    EXPECT_LT(slowest, 10.0) << "a poll waited behind slow senders or resolves";

    // A sender that never finishes its request is cut off after a few seconds.
    for (auto& c : slow) {
        bool closed = false;
        c->reply(std::chrono::seconds(20), &closed);
        EXPECT_TRUE(closed);
    }
    // The trickle thread is joined before Stop, and the resolve threads only after it, because
    // their sends stay blocked until Stop ends them.
    done = true;
    trickle.join();
    engine.stop();  // ends the resolves
    for (auto& t : resolves) {
        t.join();
    }
}

TEST(EngineStop, ReturnsPromptlyWhileRequestsHang) {
    SilentHost silent;
    EngineHarness engine;
    std::vector<std::thread> hanging;
    // method, path, body and headers are captured by value because the thread outlives this lambda
    // call; engine is captured by reference and outlives all the threads.
    const auto inFlight = [&](std::string method, std::string path, std::string body,
                              std::map<std::string, std::string> headers = {}) {
        hanging.emplace_back([&engine, method, path, body, headers] {
            engine.send(method, path, body, engine.token(), headers);
        });
    };
    for (int i = 0; i < 3; ++i) {
        inFlight("POST", "/api/v1/resolve",
                 Json{{"url", silent.root() + "/file" + std::to_string(i)}}.dump());
        // 39 'a' characters plus one digit make a 40-digit hexadecimal hash, the length the
        // resolver accepts as a bare hash.
        inFlight("POST", "/api/v1/resolve",
                 Json{{"url", "magnet:?xt=urn:btih:" + std::string(39, 'a') + std::to_string(i)}}
                     .dump());
    }
    inFlight("POST", "/api/v1/tasks",
             Json{{"req", {{"url", silent.root() + "/task"}}},
                  {"opt", {{"name", "t"}, {"path", engine.downloads().string()}}}}
                 .dump());
    // A proxy request whose target, given in the X-Target-Uri header, is a file on the silent
    // host.
    inFlight("GET", "/api/v1/proxy?t=1", "", {{"X-Target-Uri", silent.root() + "/list.txt"}});
    RawClient slowSender(engine.port());
    // A request line that is never finished, so its connection only waits on the sender.
    slowSender.send("GET /api/v1/tas");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));

    const auto start = Clock::now();
    engine.stop();
    const double took = secondsSince(start);
    // Stop must return within 5 seconds although every request above is still open.
    EXPECT_LT(took, 5.0) << "Stop waited for the requests in flight";
    // Joined only after Stop, since each send returns only once Stop has ended its request.
    for (auto& t : hanging) {
        t.join();
    }
}

// 150 connections each send a head of 70 * 1024 = 71680 filler bytes with no end, and then one
// more byte each second; each must be answered with 431 and closed while polls keep working.
TEST(HostileRequests, OversizedHeadsAreRefusedAtOnceAndPollsGoOn) {
    EngineHarness engine;
    constexpr int senders = 150;
    std::vector<std::unique_ptr<RawClient>> slow;
    const std::string head =
        "GET /api/v1/tasks HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " + std::string(70 * 1024, 'f');
    for (int i = 0; i < senders; ++i) {
        slow.push_back(std::make_unique<RawClient>(engine.port()));
        slow.back()->send(head);  // may stop short once the engine has refused it
    }
    std::atomic<bool> done{false};
    // Keeps every head growing, so no connection ever goes silent.
    std::thread trickle([&] {
        while (!done) {
            for (auto& c : slow) {
                c->send("f");
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });

    double slowest = 0;
    for (int i = 0; i < 10; ++i) {
        const auto start = Clock::now();
        const auto reply = engine.send("GET", "/api/v1/tasks?", "", engine.token());
        slowest = std::max(slowest, secondsSince(start));
        EXPECT_EQ(reply.status, 200);
    }
    // The stall this is about lasted the request deadline and more; this bound only keeps the
    // test from waiting for good.
    EXPECT_LT(slowest, 10.0) << "a poll waited behind oversized heads";

    // Each is refused as such and closed, not held until its deadline.
    int refused = 0;
    for (auto& c : slow) {
        bool closed = false;
        const std::string reply = c->reply(std::chrono::seconds(20), &closed);
        EXPECT_TRUE(closed);
        // The spaces around 431 keep it from matching the same digits inside a longer number.
        refused += statusOf(reply).find(" 431 ") != std::string::npos ? 1 : 0;
    }
    // All 150 senders must have received the 431, not just been closed.
    EXPECT_EQ(refused, senders);
    done = true;
    trickle.join();
}
