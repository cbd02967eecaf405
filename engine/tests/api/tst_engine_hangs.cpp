// The API answers whatever the network and the disk do: a host name whose lookup never ends, a
// store whose writes wait, connections that never send a request; and Stop ends every transfer.
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "EngineHarness.h"
#include "FileServer.h"

using enginetest::EngineHarness;
using enginetest::Json;
using enginetest::readFile;
using testsupport::FileServer;
using testsupport::ServedFile;
using Clock = std::chrono::steady_clock;

namespace {

// A host name only this test knows: it stands for 127.0.0.1 until lookups are stalled, then
// every lookup of it waits until the stall ends.
constexpr const char* stalledHost = "stalled-lookup.test";

struct LookupStall {
    std::mutex mutex;
    std::condition_variable released;
    bool stalled = false;
    int waiting = 0;
};

LookupStall& lookupStall() {
    static LookupStall s;
    return s;
}

// Lookups of stalledHost stall while this lives; at most for a bound, so that a build without
// the mend ends its test.
class StalledLookups {
public:
    StalledLookups() {
        std::lock_guard lock(lookupStall().mutex);
        lookupStall().stalled = true;
    }
    ~StalledLookups() {
        {
            std::lock_guard lock(lookupStall().mutex);
            lookupStall().stalled = false;
        }
        lookupStall().released.notify_all();
    }
    StalledLookups(const StalledLookups&) = delete;
    StalledLookups& operator=(const StalledLookups&) = delete;

    static int waiting() {
        std::lock_guard lock(lookupStall().mutex);
        return lookupStall().waiting;
    }
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds that one call of the API took; fails the test unless it answered code 0.
double timed(const EngineHarness& engine, const std::string& method, const std::string& path) {
    const auto start = Clock::now();
    engine.ok(method, path);
    return secondsSince(start);
}

// Connections to the port that send nothing, all opened at once; empty unless every one got
// through within a few seconds.
std::vector<int> idleConnections(int port, size_t count) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<pollfd> pending;
    for (size_t i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        pending.push_back(pollfd{fd, POLLOUT, 0});
    }
    std::vector<int> connected;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!pending.empty() && Clock::now() < deadline) {
        ::poll(pending.data(), pending.size(), 100);
        for (size_t i = 0; i < pending.size();) {
            if (pending[i].revents == 0) {
                ++i;
                continue;
            }
            int error = 0;
            socklen_t len = sizeof error;
            ::getsockopt(pending[i].fd, SOL_SOCKET, SO_ERROR, &error, &len);
            if (error == 0) {
                ::fcntl(pending[i].fd, F_SETFL, 0);
                connected.push_back(pending[i].fd);
            } else {
                ::close(pending[i].fd);
            }
            pending[i] = pending.back();
            pending.pop_back();
        }
    }
    for (const pollfd& p : pending) {
        ::close(p.fd);
    }
    if (connected.size() != count) {
        for (const int fd : connected) {
            ::close(fd);
        }
        connected.clear();
    }
    return connected;
}

}  // namespace

// libcurl's resolver threads call this in place of the C library's (the engine's folder builds
// with hidden symbols: this one must be seen).
extern "C" __attribute__((visibility("default"))) int getaddrinfo(const char* node,
                                                                  const char* service,
                                                                  const addrinfo* hints,
                                                                  addrinfo** res) {
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node == nullptr || std::strcmp(node, stalledHost) != 0) {
        return real(node, service, hints, res);
    }
    LookupStall& s = lookupStall();
    std::unique_lock lock(s.mutex);
    if (!s.stalled) {
        lock.unlock();
        return real("127.0.0.1", service, hints, res);
    }
    ++s.waiting;
    s.released.wait_for(lock, std::chrono::seconds(12), [&] { return !s.stalled; });
    --s.waiting;
    return EAI_AGAIN;
}

TEST(EngineHangs, PauseDeleteListAndStopAnswerWhileALookupNeverEnds) {
    FileServer server;
    server.serve("/f.bin", ServedFile::bytes(FileServer::pattern(4 << 20, 80)));
    EngineHarness engine;
    const std::string url =
        "http://" + std::string(stalledHost) + ":" + std::to_string(server.port()) + "/f.bin";
    std::vector<std::string> rids;
    for (int i = 0; i < 3; ++i) {
        rids.push_back(engine.resolve(url).at("id"));  // looked up while nothing stalls
    }
    StalledLookups stall;
    std::vector<std::string> ids;
    for (size_t i = 0; i < rids.size(); ++i) {
        ids.push_back(engine.ok("POST", "/api/v1/tasks",
                                Json{{"rid", rids[i]},
                                     {"opt",
                                      {{"name", "f" + std::to_string(i) + ".bin"},
                                       {"path", engine.downloads().string()}}}}));
    }
    ASSERT_TRUE(EngineHarness::waitFor([] { return StalledLookups::waiting() >= 3; },
                                       std::chrono::seconds(10)))
        << "the transfers never looked the host up";

    double pauseTook = 0;
    std::thread pausing(
        [&] { pauseTook = timed(engine, "PUT", "/api/v1/tasks/" + ids[0] + "/pause"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double listTook = timed(engine, "GET", "/api/v1/tasks?");
    pausing.join();
    EXPECT_LT(pauseTook, 1.0);
    EXPECT_LT(listTook, 1.0) << "a poll waited behind the pause";
    EXPECT_GE(StalledLookups::waiting(), 1);
    EXPECT_LT(timed(engine, "DELETE", "/api/v1/tasks/" + ids[1] + "?force=true"), 1.0);
    EXPECT_EQ(engine.task(ids[0]).at("status"), "pause");
    EXPECT_TRUE(engine.task(ids[1]).is_null());

    // A resolve of the host waits for its lookup too when Stop comes.
    const int before = StalledLookups::waiting();
    std::thread resolving([&] {
        engine.send("POST", "/api/v1/resolve", Json{{"url", url}}.dump(), engine.token());
    });
    EXPECT_TRUE(EngineHarness::waitFor([&] { return StalledLookups::waiting() > before; },
                                       std::chrono::seconds(5)));
    const auto start = Clock::now();
    engine.stop();
    EXPECT_LT(secondsSince(start), 1.0) << "Stop waited for a lookup";
    resolving.join();
}

TEST(EngineHangs, NothingIsWrittenOnceStopReturns) {
    for (const bool ranges : {true, false}) {
        SCOPED_TRACE(ranges ? "ranges" : "one stream");
        FileServer server;
        ServedFile file = ServedFile::bytes(FileServer::pattern(32 << 20, 81));
        file.ranges = ranges;
        file.bytesPerSecond = 2 << 20;
        server.serve("/slow.bin", file);
        EngineHarness engine;
        const std::string id = engine.create(server.url("/slow.bin"), "slow.bin");
        ASSERT_FALSE(
            engine
                .waitTask(
                    id, [](const Json& t) { return t.at("progress").at("downloaded") > (1 << 20); })
                .is_null());
        engine.stop();
        const std::string atStop = readFile(engine.downloads() / "slow.bin");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_TRUE(readFile(engine.downloads() / "slow.bin") == atStop)
            << "the file changed after Stop returned";
    }
}

TEST(EngineHangs, PollsAnswerWhileTheStoreCannotWrite) {
    FileServer server;
    ServedFile file = ServedFile::bytes(FileServer::pattern(16 << 20, 82));
    file.bytesPerSecond = 1 << 20;
    server.serve("/run.bin", file);
    server.serve("/other.bin", ServedFile::bytes(FileServer::pattern(1000, 83)));
    EngineHarness engine;
    const std::string running = engine.create(server.url("/run.bin"), "run.bin");
    const std::string other = engine.create(server.url("/other.bin"), "other.bin");
    ASSERT_FALSE(
        engine.waitTask(other, [](const Json& t) { return t.at("status") == "done"; }).is_null());

    // A second connection holds the write lock: every commit of the engine waits for it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((engine.storage() / "dlengine.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);  // the engine may be writing right now
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread writer([&] {
        engine.send("PUT", "/api/v1/tasks/" + running + "/pause", "", engine.token());
        engine.send("PUT", "/api/v1/tasks/" + running + "/continue", "", engine.token());
    });
    double slowest = 0;
    const auto start = Clock::now();
    while (secondsSince(start) < 4.0) {  // past a flush of the running task's progress
        slowest = std::max(slowest, timed(engine, "GET", "/api/v1/tasks?"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    writer.join();
    EXPECT_LT(slowest, 1.0) << "a poll waited for the store";
}

TEST(EngineHangs, IdleConnectionsAreClosedAndDoNotHoldUpPolls) {
    EngineHarness engine;
    const std::vector<int> idle = idleConnections(engine.port(), 1000);
    ASSERT_FALSE(idle.empty()) << "the engine did not take 1,000 connections";
    double slowest = 0;
    for (int i = 0; i < 5; ++i) {
        slowest = std::max(slowest, timed(engine, "GET", "/api/v1/tasks?"));
    }
    EXPECT_LT(slowest, 1.0) << "a poll waited behind idle connections";

    // Closed a few seconds after the accept: the engine's end reads as an end of stream.
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    int closed = 0;
    for (const int fd : idle) {
        const auto left = std::max<int64_t>(
            1000,
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count());
        const timeval limit{static_cast<time_t>(left / 1'000'000),
                            static_cast<suseconds_t>(left % 1'000'000)};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char byte = 0;
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        closed += n == 0 || (n < 0 && errno == ECONNRESET) ? 1 : 0;
        ::close(fd);
    }
    EXPECT_EQ(closed, 1000);
}

TEST(EngineHangs, AConnectionKeptAliveIsServedRequestAfterRequest) {
    EngineHarness engine;
    std::vector<int> one = idleConnections(engine.port(), 1);
    ASSERT_EQ(one.size(), 1u);
    const int fd = one[0];
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const std::string get =
        "GET /api/v1/tasks HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Api-Token: " + engine.token() +
        "\r\n\r\n";
    const auto replies = [&](size_t wanted) {
        std::string in;
        size_t count = 0;
        char buffer[4096];
        while (count < wanted) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            in.append(buffer, static_cast<size_t>(n));
            count = 0;
            for (size_t at = in.find("HTTP/1.1 200"); at != std::string::npos;
                 at = in.find("HTTP/1.1 200", at + 1)) {
                ++count;
            }
        }
        return count;
    };
    // Two at once, the second read past the first; then one more after a pause.
    const std::string two = get + get;
    ASSERT_EQ(::send(fd, two.data(), two.size(), MSG_NOSIGNAL), static_cast<ssize_t>(two.size()));
    EXPECT_EQ(replies(2), 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::send(fd, get.data(), get.size(), MSG_NOSIGNAL), static_cast<ssize_t>(get.size()));
    EXPECT_EQ(replies(1), 1u);
    ::close(fd);
}
