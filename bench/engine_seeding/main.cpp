// The memory a seeding task costs: a bare libtorrent session seeds N small torrents, and the
// engine (the library through its local API, as the client drives it) downloads them all from
// it and seeds them on. Each runs in a process of its own on 127.0.0.1 and reports how much its
// anonymous resident memory grew per torrent once every torrent seeds.
//   bench_engine_seeding [torrents, default 200]
#include <httplib.h>
#include <unistd.h>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/load_torrent.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_status.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "LocalSettings.h"
#include "Tracker.h"
#include "dlengine/dlengine.h"
#include "model/Json.h"

namespace fs = std::filesystem;
using dlengine::model::Json;

namespace {

constexpr int64_t fileSize = 256 * 1024;

long rssAnonKib() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
    }
    return -1;
}

fs::path torrentOf(const fs::path& dir, int i) {
    return dir / ("t" + std::to_string(i) + ".torrent");
}
std::string nameOf(int i) {
    return "s" + std::to_string(i) + ".bin";
}

void makeTorrents(const fs::path& dir, int count, const std::string& tracker) {
    std::mt19937 gen(7);
    for (int i = 0; i < count; ++i) {
        std::string bytes(fileSize, '\0');
        for (char& c : bytes) c = static_cast<char>(gen() & 0xff);
        std::ofstream(dir / "seed" / nameOf(i), std::ios::binary) << bytes;
        lt::file_storage files;
        files.add_file(nameOf(i), fileSize);
        lt::create_torrent t(files, 16 * 1024, lt::create_torrent::v1_only);
        t.add_tracker(tracker);
        lt::set_piece_hashes(t, (dir / "seed").string());
        const std::vector<char> data = t.generate_buf();
        std::ofstream(torrentOf(dir, i), std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(data.size()));
    }
}

// Seeds every torrent, prints its growth per torrent, then seeds on until the file "done" appears.
int seedBare(const fs::path& dir, int count) {
    lt::session session(fixtures::localSettings());
    const long before = rssAnonKib();
    std::vector<lt::torrent_handle> handles;
    for (int i = 0; i < count; ++i) {
        lt::add_torrent_params p = lt::load_torrent_file(torrentOf(dir, i).string());
        p.save_path = (dir / "seed").string();
        p.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
        handles.push_back(session.add_torrent(std::move(p)));
    }
    for (const auto& h : handles) {
        while (h.status().state != lt::torrent_status::seeding)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf("%.1f\n", static_cast<double>(rssAnonKib() - before) / count);
    std::fflush(stdout);
    while (!fs::exists(dir / "done")) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}

int seedEngine(const fs::path& dir, int count) {
    setenv("DLENGINE_LOCAL_ONLY", "1", 1);
    const std::string token = "bench";
    std::string config = Json{
        {"network", "tcp"},
        {"address", "127.0.0.1:0"},
        {"storageDir", (dir / "store").string()},
        {"apiToken", token},
        {"btDiscovery",
         false}}.dump();
    const Start_return started = Start(config.data());
    if (started.r1 != nullptr) {
        std::cerr << "engine: " << started.r1 << "\n";
        return 1;
    }
    httplib::Client api("127.0.0.1", static_cast<int>(started.r0));
    api.set_read_timeout(120, 0);
    const httplib::Headers headers{{"X-Api-Token", token}};
    const auto call = [&](const std::string& method, const std::string& path, const Json& body) {
        const auto r = method == "GET"
                           ? api.Get(path.c_str(), headers)
                           : api.Post(path.c_str(), headers, body.dump(), "application/json");
        if (!r || r->status != 200) throw std::runtime_error(method + " " + path + " failed");
        return Json::parse(r->body);
    };
    Json settings = call("GET", "/api/v1/config", nullptr).at("data");
    settings["maxRunning"] = count;
    api.Put("/api/v1/config", headers, settings.dump(), "application/json");
    // Started and idle: what the engine holds before any task.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = rssAnonKib();
    for (int i = 0; i < count; ++i) {
        const Json opt = {{"name", nameOf(i)},
                          {"path", (dir / "leech").string()},
                          {"selectFiles", Json::array()}};
        const Json r = call("POST", "/api/v1/tasks",
                            Json{{"req", {{"url", torrentOf(dir, i).string()}}}, {"opt", opt}});
        if (r.at("code") != 0) throw std::runtime_error("create: " + r.dump());
    }
    for (;;) {
        const Json tasks = call("GET", "/api/v1/tasks?status=done", nullptr).at("data");
        if (static_cast<int>(tasks.size()) == count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf("%.1f\n", static_cast<double>(rssAnonKib() - before) / count);
    Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--bare") return seedBare(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::string(argv[1]) == "--engine")
        return seedEngine(argv[2], std::atoi(argv[3]));
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const fs::path dir =
        fs::temp_directory_path() / ("dlengine-seeding-" + std::to_string(getpid()));
    fs::create_directories(dir / "seed");
    fs::create_directories(dir / "leech");
    fixtures::Tracker tracker;
    makeTorrents(dir, count, tracker.announceUrl());

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string args = " '" + dir.string() + "' " + std::to_string(count);
    FILE* bare = popen((self + " --bare" + args).c_str(), "r");
    double barePerTorrent = 0;
    const bool bareRead = bare != nullptr && std::fscanf(bare, "%lf", &barePerTorrent) == 1;
    FILE* engine = bareRead ? popen((self + " --engine" + args).c_str(), "r") : nullptr;
    double enginePerTorrent = 0;
    const bool engineRead = engine != nullptr && std::fscanf(engine, "%lf", &enginePerTorrent) == 1;
    const int engineStatus = engine != nullptr ? pclose(engine) : -1;
    std::ofstream(dir / "done") << "";
    if (bare != nullptr) pclose(bare);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!bareRead || !engineRead || engineStatus != 0) {
        std::cerr << "a run failed\n";
        return 1;
    }
    std::printf(
        "anonymous memory per seeding torrent (%d torrents): bare session %.1f KiB, engine %.1f "
        "KiB\n",
        count, barePerTorrent, enginePerTorrent);
    return 0;
}
