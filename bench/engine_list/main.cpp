// By hand: bench_engine_list [tasks, default 50] [calls, default 100]
// The task list's answer time on one kept-alive connection while that many BitTorrent tasks
// download from a local seeder (127.0.0.1, throttled so that they keep running).
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Seeder.h"
#include "Stats.h"
#include "Tracker.h"
#include "dlengine/dlengine.h"
#include "model/Json.h"
#include "util/RandomId.h"

namespace fs = std::filesystem;
using dlengine::model::Json;
using Clock = std::chrono::steady_clock;

namespace {

class Api {
public:
    // Holds one httplib client for the whole run, so every request reuses the same connection,
    // which is the connection the list timings are about. Keep-alive is switched on here, the read
    // timeout is 120 s, and the API token goes out as an X-Api-Token header on every request.
    explicit Api(int port, std::string token) : client_("127.0.0.1", port) {
        client_.set_keep_alive(true);
        client_.set_read_timeout(120, 0);
        client_.set_default_headers({{"X-Api-Token", std::move(token)}});
    }

    // Sends GET for "GET", PUT for "PUT" and POST for anything else. Only PUT and POST send the
    // body, serialised as JSON, and GET ignores it. A transport failure or a non-200 status
    // throws. A reply whose "code" is not 0 throws with the whole reply. Otherwise the caller
    // receives only the "data" member.
    Json call(const std::string& method, const std::string& path, const Json& body = nullptr) {
        const auto res = method == "GET" ? client_.Get(path.c_str())
                         : method == "PUT"
                             ? client_.Put(path.c_str(), body.dump(), "application/json")
                             : client_.Post(path.c_str(), body.dump(), "application/json");
        if (!res || res->status != 200) throw std::runtime_error(method + " " + path + " failed");
        Json result = Json::parse(res->body);
        if (result.at("code") != 0) throw std::runtime_error(result.dump());
        return result.at("data");
    }

private:
    httplib::Client client_;
};

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 50;
    const int calls = argc > 2 ? std::atoi(argv[2]) : 100;
    // The root folder has a random name and is removed on both the success path and the error
    // path.
    const fs::path root = fs::temp_directory_path() / ("dllist-" + dlengine::randomId());
    fs::create_directories(root / "downloads");
    try {
        fixtures::Tracker tracker;
        fixtures::Seeder seeder;
        std::vector<fixtures::SeededTorrent> torrents;
        for (int i = 0; i < count; ++i) {
            // Each torrent is one 8 MiB file (8 << 20 = 8,388,608 bytes) announced on the local
            // tracker. Its upload is capped at 16 KiB/s, so one torrent needs about 8,388,608 /
            // 16,384 = 512 s to finish, and the tasks are still running while the list is timed.
            torrents.push_back(seeder.add("t" + std::to_string(i) + ".bin", {{"", 8 << 20}},
                                          tracker.announceUrl()));
            seeder.limitUpload(torrents.back(), 16 * 1024);
        }

        const std::string token = dlengine::randomId();
        // Port 0 in the address lets the system pick a free port, which Start hands back in r0 for
        // the Api. The same random token is given to the engine and to the client.
        Json config = {{"network", "tcp"},
                       {"address", "127.0.0.1:0"},
                       {"storage", "bolt"},
                       {"storageDir", (root / "store").string()},
                       {"apiToken", token}};
        std::string text = config.dump();
        setenv("DLENGINE_LOCAL_ONLY", "1", 1);  // nothing leaves this machine
        const Start_return started = Start(text.data());
        if (started.r1 != nullptr) throw std::runtime_error(started.r1);
        {
            // The client lives in this block, so its connection is closed before Stop() runs.
            Api api(static_cast<int>(started.r0), token);
            Json engineConfig = api.call("GET", "/api/v1/config");
            // Raising maxRunning to the task count keeps every task running at once; a lower limit
            // would leave tasks that never turn "running", and the wait loop below could not end.
            engineConfig["maxRunning"] = count;
            api.call("PUT", "/api/v1/config", engineConfig);
            for (const auto& t : torrents) {
                // Each task takes two requests: resolve the magnet link, then create the task from
                // the returned id ("rid").
                const Json resolved = api.call("POST", "/api/v1/resolve",
                                               Json{{"url", t.magnet(tracker.announceUrl())}});
                const Json opt = {{"name", t.name}, {"path", (root / "downloads").string()}};
                api.call("POST", "/api/v1/tasks", Json{{"rid", resolved.at("id")}, {"opt", opt}});
            }
            // Until every task has bytes: all of them are really transferring.
            for (bool all = false; !all;) {
                // Polls the list every 200 ms until each task is "running" with downloaded > 0.
                // With zero tasks, all_of is true on the first poll.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                const Json list = api.call("GET", "/api/v1/tasks?");
                all = std::all_of(list.begin(), list.end(), [](const Json& t) {
                    return t.at("status") == "running" && t.at("progress").at("downloaded") > 0;
                });
            }
            std::vector<double> ms;
            for (int i = 0; i < calls; ++i) {
                // The measured time covers the whole round trip and the parsing of the JSON reply.
                const auto start = Clock::now();
                const Json list = api.call("GET", "/api/v1/tasks?");
                ms.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                // Every timed reply must still list all the tasks, or the run fails.
                if (list.size() != static_cast<size_t>(count))
                    throw std::runtime_error("tasks missing");
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // The median is percentile 0.5, and "worst" is percentile 1.0, the largest sample.
            std::printf(
                "%d running BitTorrent tasks, %d list calls on one kept-alive connection: "
                "median %.2f ms, worst %.2f ms\n",
                count, calls, bench::percentile(ms, 0.5), bench::percentile(ms, 1.0));
        }
        Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_engine_list: %s\n", e.what());
        // The error path also stops the engine and removes the temporary folder before returning
        // 1.
        Stop();
        fs::remove_all(root);
        return 1;
    }
    fs::remove_all(root);
    return 0;
}
