// By hand: bench_engine_http [data folder, default /tmp] [size in MiB, default 1024]
// 1. One large file from a local HTTP server: the engine against `curl -o`, same URL, same run.
// 2. The same file from a server that takes 4 connections per client and answers the others 503
//    with Retry-After: the engine (16 connections asked for) against `curl -o` and, when
//    installed, `aria2c -x16`.
// 3. Listing 10,000 tasks against listing 1,000.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "FileServer.h"
#include "dlengine/dlengine.h"
#include "model/Json.h"
#include "model/Task.h"
#include "store/Store.h"
#include "util/RandomId.h"

namespace fs = std::filesystem;
using dlengine::model::Json;
using Clock = std::chrono::steady_clock;

namespace {

// Benchmarks a download engine, started in this process through Start and Stop, against curl and
// aria2c on a local file server, and then times and sizes its task list. main writes one source
// file, serves it, runs two plain rounds and the connection-limited rounds, then seeds stores for
// the list tests. Engine starts the engine and keeps an httplib client that sends the token on
// every request. engineDownload drives one download through that client by resolving, adding a
// task and polling the list. All files go under one random root folder, which is removed on the
// normal path and when a std::exception escapes.
double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Writes size bytes of incompressible data without holding them in memory.
void writeSource(const fs::path& file, int64_t size) {
    // The source is written in whole 4 MiB blocks with a shorter last write. For example, 5 MiB is
    // written as 4 MiB and then 1 MiB, and 1 GiB is written as 256 full blocks.
    const std::string block = testsupport::FileServer::pattern(4 << 20, 7);
    std::ofstream out(file, std::ios::binary);
    for (int64_t left = size; left > 0; left -= static_cast<int64_t>(block.size())) {
        out.write(block.data(), static_cast<std::streamsize>(
                                    std::min<int64_t>(left, static_cast<int64_t>(block.size()))));
    }
}

// Owns one running engine for its lifetime: the constructor calls Start and the destructor calls
// Stop.
class Engine {
public:
    Engine(const fs::path& storage, std::string token) : token_(std::move(token)) {
        // Address port 0 lets the engine pick a free port, and the chosen port comes back in r0. A
        // zero refresh interval and disabled BT discovery are passed with the rest of the JSON.
        Json c = {{"network", "tcp"},     {"address", "127.0.0.1:0"},
                  {"storage", "bolt"},    {"storageDir", storage.string()},
                  {"refreshInterval", 0}, {"apiToken", token_},
                  {"btDiscovery", false}};
        std::string text = c.dump();
        setenv("DLENGINE_LOCAL_ONLY", "1", 1);  // nothing leaves this machine
        const Start_return r = Start(text.data());
        // A non-null r1 is Start's error text, and the constructor throws before any port or
        // client is set.
        if (r.r1 != nullptr) {
            throw std::runtime_error(r.r1);
        }
        port_ = static_cast<int>(r.r0);
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        // A 600 second read timeout leaves room for slow replies, such as lists of 10,000 tasks.
        client_->set_read_timeout(600, 0);
        client_->set_default_headers({{"X-Api-Token", token_}});
    }
    ~Engine() {
        // The client is dropped before Stop, so none of its connections outlives the engine.
        client_.reset();
        Stop();
    }

    // The reply body as the engine sent it; the client's own parsing is not the engine's cost.
    std::string raw(const std::string& path) {
        const auto res = client_->Get(path.c_str());
        if (!res || res->status != 200) {
            throw std::runtime_error("GET " + path + " failed");
        }
        return res->body;
    }

    // Any method other than "GET" is sent as a POST with the JSON body. A reply counts only when
    // it has HTTP 200 and a "code" of 0, and then only its "data" member is returned.
    Json call(const std::string& method, const std::string& path, const Json& body = nullptr) {
        const auto res = method == "GET"
                             ? client_->Get(path.c_str())
                             : client_->Post(path.c_str(), body.dump(), "application/json");
        if (!res || res->status != 200) {
            throw std::runtime_error(method + " " + path + " failed");
        }
        Json result = Json::parse(res->body);
        if (result.at("code") != 0) {
            throw std::runtime_error(result.dump());
        }
        return result.at("data");
    }

    int port() const { return port_; }

private:
    std::string token_;
    int port_ = 0;
    std::unique_ptr<httplib::Client> client_;
};

// The clock starts after the engine is up, so only resolve, task creation and the transfer are
// timed. Each call gets a fresh store under root/store-dl.
double engineDownload(const fs::path& root, const std::string& url, const fs::path& folder) {
    Engine engine(root / "store-dl", dlengine::randomId());
    const auto start = Clock::now();
    // The id returned by resolve is passed back as "rid" when the task is created.
    const Json resolved = engine.call("POST", "/api/v1/resolve", Json{{"url", url}});
    const Json opt = {
        {"name", "engine.bin"}, {"path", folder.string()}, {"selectFiles", Json::array()}};
    const std::string id =
        engine.call("POST", "/api/v1/tasks", Json{{"rid", resolved.at("id")}, {"opt", opt}});
    // Returns only when the task reports "done" and throws on "error", checking the full list
    // every 20 ms.
    for (;;) {
        for (const Json& t : engine.call("GET", "/api/v1/tasks?")) {
            if (t.at("id") == id && t.at("status") == "done") {
                return seconds(start);
            }
            if (t.at("id") == id && t.at("status") == "error") {
                throw std::runtime_error("engine download failed");
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Seconds a command took to write size bytes to out; negative when it failed.
double timed(const std::string& command, const fs::path& out, int64_t size) {
    // Success needs exit status 0 and an output file of exactly size bytes. The file is removed
    // either way.
    const auto start = Clock::now();
    const bool ok = std::system(command.c_str()) == 0 && fs::exists(out) &&
                    fs::file_size(out) == static_cast<uintmax_t>(size);
    const double took = seconds(start);
    fs::remove(out);
    return ok ? took : -1;
}

// Whole MiB per second, truncated. For example, 1 GiB in 2.5 s gives 1024 / 2.5 = 409.6, shown as
// "409 MiB/s".
std::string rate(int64_t size, double took) {
    if (took < 0) return "failed";
    return std::to_string(static_cast<long>(static_cast<double>(size) / (1 << 20) / took)) +
           " MiB/s";
}

void limitedRounds(const fs::path& root, const fs::path& source, int64_t size) {
    testsupport::FileServer server;
    // Only 4 connections are accepted at once; the others are refused as busy.
    server.limitConnections(4, testsupport::Refusal::busy, 1);
    testsupport::ServedFile file;
    file.source = source;
    server.serve("/big.bin", file);
    const std::string url = server.url("/big.bin");
    // aria2c is run only when the shell finds it on PATH. Otherwise its time stays -1 and it is
    // reported as not installed.
    const bool aria = std::system("command -v aria2c >/dev/null 2>&1") == 0;
    for (int round = 1; round <= 2; ++round) {
        const fs::path out = root / "out";
        const double curl = timed("curl -s -o '" + (out / "curl.bin").string() + "' '" + url + "'",
                                  out / "curl.bin", size);
        // Nothing of aria2c's own set-up is read; it only ever asks 127.0.0.1.
        const double ariaSeconds = aria
                                       ? timed(
                                             "aria2c --no-conf -q -x16 -s16 --file-allocation=none "
                                             "--allow-overwrite=true -d '" +
                                                 out.string() + "' -o aria.bin '" + url + "'",
                                             out / "aria.bin", size)
                                       : -1;
        // refused() counts over the server's whole life, so the difference taken around
        // engineDownload counts only the engine's refusals.
        const int refusedBefore = server.refused();
        const double engineSeconds = engineDownload(root, url, out);
        // The engine's copy must match the source byte for byte; a shorter or altered copy stops
        // the run.
        if (std::system(("cmp -s '" + (out / "engine.bin").string() + "' '" + source.string() + "'")
                            .c_str()) != 0) {
            throw std::runtime_error("the engine's copy from the limited server differs");
        }
        fs::remove(out / "engine.bin");
        // Removing the store makes the next round's engine start without the previous task.
        fs::remove_all(root / "store-dl");
        // The engine/curl ratio is above 1 when the engine was faster, and it is 0 when curl
        // failed.
        std::printf(
            "limited to 4 connections, round %d: engine %s (%d connections refused), curl %s, "
            "aria2c -x16 %s, engine/curl %.2f\n",
            round, rate(size, engineSeconds).c_str(), server.refused() - refusedBefore,
            rate(size, curl).c_str(), aria ? rate(size, ariaSeconds).c_str() : "not installed",
            curl > 0 ? curl / engineSeconds : 0.0);
    }
}

// A store with n paused HTTP tasks.
fs::path seedStore(const fs::path& root, int n) {
    // Rows are written straight into the store file before any engine opens it, so seeding costs
    // nothing at the API.
    const fs::path storage = root / ("store-list-" + std::to_string(n));
    fs::create_directories(storage);
    dlengine::Store store(storage / "dlengine.db");
    std::vector<dlengine::StoredTask> rows;
    for (int i = 0; i < n; ++i) {
        const std::string name = "file-" + std::to_string(i) + ".bin";
        dlengine::model::Meta meta;
        meta.req.url = "http://127.0.0.1:9/" + name;
        meta.res =
            dlengine::model::Resource{name, 1 << 20, true, {{"", name, 1 << 20, meta.req}}, ""};
        meta.opts = {name, (root / "unused").string(), {}, std::nullopt};
        // Each task is stored as "pause" with 1 MiB entries, so the engine holds them without
        // fetching anything during the list tests.
        rows.push_back({dlengine::randomId(), Json(meta).dump(), "pause",
                        (root / "unused" / name).string(), "", 4096, 0, 0, 0});
    }
    store.insertTasks(rows);
    return storage;
}

// Reads this process's RssAnon in kB. Since the engine runs in-process, this includes its memory.
// Returns -1 when the line is absent.
long anonKib() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 is a prefix test. The +8 skips "RssAnon:", and atol skips the
        // spaces and stops at " kB".
        if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
    }
    return -1;
}

// Starts the engine on a store of n tasks and times the full list.
double listCost(const fs::path& root, int n, int rounds) {
    Engine engine(seedStore(root, n), dlengine::randomId());
    // One full list is parsed first to check that every seeded task is present, and it also warms
    // the engine before timing.
    if (engine.call("GET", "/api/v1/tasks?").size() != static_cast<size_t>(n)) {
        throw std::runtime_error("the list misses tasks");
    }
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        engine.raw("/api/v1/tasks?");
    }
    // Average seconds per list over the given number of rounds, measured on raw bodies so that
    // JSON parsing on this side is not counted.
    return seconds(start) / rounds;
}

// The engine's anonymous memory with n tasks once listed, and after many lists from as many
// connections at once as the API has workers.
void listMemory(const fs::path& root, int n) {
    const std::string token = dlengine::randomId();
    Engine engine(seedStore(root, n), token);
    // The baseline is taken after one list, so the memory of a list that has been built once is
    // already counted.
    engine.raw("/api/v1/tasks?");
    const long before = anonKib();
    std::vector<std::thread> clients;
    // 24 threads with 20 lists each make the 480 lists named in the report. Each thread has its
    // own client, and so its own connection.
    for (int c = 0; c < 24; ++c) {
        clients.emplace_back([&] {
            httplib::Client client("127.0.0.1", engine.port());
            client.set_read_timeout(600, 0);
            client.set_default_headers({{"X-Api-Token", token}});
            for (int i = 0; i < 20; ++i) {
                // The body is dropped as it comes: only the engine's memory is measured.
                const auto dropped =
                    client.Get("/api/v1/tasks?", [](const char*, size_t) { return true; });
                if (!dropped) throw std::runtime_error("list failed");
            }
        });
    }
    for (auto& t : clients) t.join();
    std::printf(
        "anonymous memory with %d tasks: %ld MiB after one list, %ld MiB after 480 lists "
        "over 24 connections\n",
        n, before / 1024, anonKib() / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path base = argc > 1 ? argv[1] : "/tmp";
    // The size argument is in MiB and is shifted to bytes, so the default of 1024 gives
    // 1,073,741,824 bytes.
    const int64_t size = (argc > 2 ? std::atoll(argv[2]) : 1024) << 20;
    const fs::path root = base / ("dlbench-" + dlengine::randomId());
    fs::create_directories(root / "out");
    try {
        std::printf("writing %lld MiB to %s\n", static_cast<long long>(size >> 20), root.c_str());
        writeSource(root / "source.bin", size);
        testsupport::FileServer server;
        testsupport::ServedFile file;
        file.source = root / "source.bin";
        server.serve("/big.bin", file);
        const std::string url = server.url("/big.bin");

        for (int round = 1; round <= 2; ++round) {
            const fs::path curlOut = root / "out" / "curl.bin";
            auto start = Clock::now();
            const std::string command = "curl -s -o '" + curlOut.string() + "' '" + url + "'";
            // curl is timed by hand here, so a failed or short transfer stops the whole run
            // instead of being reported.
            if (std::system(command.c_str()) != 0 ||
                fs::file_size(curlOut) != static_cast<uintmax_t>(size)) {
                throw std::runtime_error("curl failed");
            }
            const double curlSeconds = seconds(start);
            fs::remove(curlOut);

            const double engineSeconds = engineDownload(root, url, root / "out");
            const fs::path engineOut = root / "out" / "engine.bin";
            const std::string compare =
                "cmp -s '" + engineOut.string() + "' '" + (root / "source.bin").string() + "'";
            if (std::system(compare.c_str()) != 0) {
                throw std::runtime_error("the engine's copy differs");
            }
            fs::remove(engineOut);
            fs::remove_all(root / "store-dl");
            // Both rates share the same MiB count, so engine/curl equals curlSeconds /
            // engineSeconds.
            const double mib = static_cast<double>(size) / (1 << 20);
            std::printf("round %d: curl %.0f MiB/s, engine %.0f MiB/s, engine/curl %.2f\n", round,
                        mib / curlSeconds, mib / engineSeconds, curlSeconds / engineSeconds);
        }
        limitedRounds(root, root / "source.bin", size);
        // The source is no longer needed once the download rounds are done; the list tests use
        // only seeded stores.
        fs::remove(root / "source.bin");

        const double small = listCost(root, 1000, 20);
        const double large = listCost(root, 10000, 20);
        listMemory(root, 10000);
        // A ratio close to 10 means that list time grows in step with the task count.
        std::printf("list 1,000 tasks: %.1f ms, 10,000 tasks: %.1f ms, ratio %.1f\n", small * 1000,
                    large * 1000, large / small);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "bench failed: %s\n", ex.what());
        fs::remove_all(root);
        return 1;
    }
    fs::remove_all(root);
    return 0;
}
