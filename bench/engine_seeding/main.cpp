// The memory a seeding task costs. A bare libtorrent session seeds N small torrents from disk;
// a second bare session and then the engine (the library through its local API, as the client
// drives it) each download all of them from it and seed them on. Each runs in a process of its
// own on 127.0.0.1 and reports how much its anonymous resident memory grew per torrent once
// every torrent seeds, and where: malloc's arenas (with what malloc holds in use), thread
// stacks, the rest. The engine's requests (the creates, the polls until all are done) come
// from a process of their own, so that the JSON the bench builds and parses for them is not
// counted as the engine's; --client-in-process sends them from the engine's process, as the
// bench did before.
//   bench_engine_seeding [torrents, default 200] [--client-in-process] [--trim]
#include <httplib.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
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
#include <map>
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

// Anonymous resident KiB by kind of mapping: "malloc" ([heap] and glibc's 64 MiB arena
// heaps), "stacks" (8 MiB thread stacks) and "other".
std::map<std::string, long> anonByKind() {
    std::ifstream in("/proc/self/smaps");
    std::map<std::string, long> out;
    std::string kind;
    for (std::string line; std::getline(in, line);) {
        unsigned long from = 0, to = 0;
        char dash = 0;
        if (std::sscanf(line.c_str(), "%lx%c%lx", &from, &dash, &to) == 3 && dash == '-') {
            const unsigned long kib = (to - from) / 1024;
            if (line.find("[heap]") != std::string::npos || from % (64ul << 20) == 0) {
                kind = "malloc";
            } else if (kib == 8192) {
                kind = "stacks";
            } else {
                kind = "other";
            }
        } else if (line.rfind("Anonymous:", 0) == 0) {
            out[kind] += std::atol(line.c_str() + 10);
        }
    }
    return out;
}

// With --trim, each process hands its free heap back to the system before its figure, as the
// engine does on its own once its transfers have ended: what is left is what it holds.
bool trimBeforeReport = false;

// What a process holds; report() prints its growth per torrent since the snapshot, then where.
struct Snapshot {
    long anon = rssAnonKib();
    std::map<std::string, long> kinds = anonByKind();
    size_t inUse = mallinfo2().uordblks;

    void report(int count) const {
        if (trimBeforeReport) malloc_trim(0);
        const Snapshot now;
        const auto mib = [](double kib) { return kib / 1024; };
        const auto grew = [&](const char* kind) {
            return mib(static_cast<double>(now.kinds.at(kind) - kinds.at(kind)));
        };
        std::printf(
            "%.1f malloc %+.1f MiB (in use %+.1f MiB), thread stacks %+.1f MiB, other %+.1f MiB\n",
            static_cast<double>(now.anon - anon) / count, grew("malloc"),
            mib((static_cast<double>(now.inUse) - static_cast<double>(inUse)) / 1024),
            grew("stacks"), grew("other"));
        std::fflush(stdout);
    }
};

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

// A bare session that seeds every torrent from the folder "seed", or downloads them all into
// the folder "bare" and seeds them on; prints its growth once every torrent seeds. The seeder
// seeds on until the file "done" appears.
int runBare(const fs::path& dir, int count, bool seeder) {
    lt::session session(fixtures::localSettings());
    const Snapshot before;
    std::vector<lt::torrent_handle> handles;
    for (int i = 0; i < count; ++i) {
        lt::add_torrent_params p = lt::load_torrent_file(torrentOf(dir, i).string());
        p.save_path = (dir / (seeder ? "seed" : "bare")).string();
        p.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
        handles.push_back(session.add_torrent(std::move(p)));
    }
    for (const auto& h : handles) {
        while (h.status().state != lt::torrent_status::seeding)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    before.report(count);
    while (seeder && !fs::exists(dir / "done"))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}

// The client's side: creates every task through the API on port, then polls until all are done.
int drive(const fs::path& dir, int count, int port) {
    httplib::Client api("127.0.0.1", port);
    api.set_read_timeout(120, 0);
    const httplib::Headers headers{{"X-Api-Token", "bench"}};
    const auto call = [&](const std::string& method, const std::string& path, const Json& body) {
        const auto r = method == "GET"
                           ? api.Get(path.c_str(), headers)
                           : api.Post(path.c_str(), headers, body.dump(), "application/json");
        if (!r || r->status != 200) throw std::runtime_error(method + " " + path + " failed");
        return Json::parse(r->body);
    };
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
    return 0;
}

// drive() in a process of its own; its exit status.
int driveApart(const fs::path& dir, int count, int port) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {self, "--drive", dir.string(), std::to_string(count),
                                     std::to_string(port)};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 1;
    return WEXITSTATUS(status);
}

int seedEngine(const fs::path& dir, int count, bool clientInProcess) {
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
    const int port = static_cast<int>(started.r0);
    {
        httplib::Client api("127.0.0.1", port);
        const httplib::Headers headers{{"X-Api-Token", token}};
        const auto got = api.Get("/api/v1/config", headers);
        if (!got || got->status != 200) throw std::runtime_error("GET /api/v1/config failed");
        Json settings = Json::parse(got->body).at("data");
        settings["maxRunning"] = count;
        api.Put("/api/v1/config", headers, settings.dump(), "application/json");
    }
    // Started and idle: what the engine holds before any task.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Snapshot before;
    const int driven = clientInProcess ? drive(dir, count, port) : driveApart(dir, count, port);
    if (driven != 0) {
        std::cerr << "engine: the requests failed\n";
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    before.report(count);
    Stop();
    return 0;
}

// Runs one child and reads its report: growth per torrent, then where it went.
bool reportOf(FILE* child, double& perTorrent, std::string& where) {
    char line[512] = {};
    if (child == nullptr || std::fgets(line, sizeof line, child) == nullptr) return false;
    char* rest = nullptr;
    perTorrent = std::strtod(line, &rest);
    if (rest == line) return false;
    where = rest;
    const size_t first = where.find_first_not_of(' ');
    const size_t last = where.find_last_not_of(" \n");
    where = first == std::string::npos ? std::string() : where.substr(first, last - first + 1);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* trimVariable = "BENCH_SEEDING_TRIM";  // --trim, for the children
    trimBeforeReport = std::getenv(trimVariable) != nullptr;
    if (argc == 4 && std::string(argv[1]) == "--seed")
        return runBare(argv[2], std::atoi(argv[3]), true);
    if (argc == 4 && std::string(argv[1]) == "--bare")
        return runBare(argv[2], std::atoi(argv[3]), false);
    if (argc >= 4 && std::string(argv[1]) == "--engine")
        return seedEngine(argv[2], std::atoi(argv[3]), argc == 5);
    if (argc == 5 && std::string(argv[1]) == "--drive")
        return drive(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    int count = 200;
    bool clientInProcess = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--client-in-process") {
            clientInProcess = true;
        } else if (std::string(argv[i]) == "--trim") {
            setenv(trimVariable, "1", 1);
        } else {
            count = std::atoi(argv[i]);
        }
    }
    const fs::path dir =
        fs::temp_directory_path() / ("dlengine-seeding-" + std::to_string(getpid()));
    for (const char* sub : {"seed", "bare", "leech"}) fs::create_directories(dir / sub);
    fixtures::Tracker tracker;
    makeTorrents(dir, count, tracker.announceUrl());

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string args = " '" + dir.string() + "' " + std::to_string(count);
    const char* names[] = {"bare session seeding from disk", "bare session after downloading",
                           "engine after downloading"};
    double perTorrent[3] = {};
    std::string where[3];
    FILE* seeder = popen((self + " --seed" + args).c_str(), "r");
    bool ok = reportOf(seeder, perTorrent[0], where[0]);
    for (int i = 1; i < 3 && ok; ++i) {
        const std::string mode =
            i == 1 ? " --bare" + args
                   : " --engine" + args + (clientInProcess ? " --client-in-process" : "");
        FILE* leecher = popen((self + mode).c_str(), "r");
        ok = reportOf(leecher, perTorrent[i], where[i]);
        ok = (leecher != nullptr && pclose(leecher) == 0) && ok;
    }
    std::ofstream(dir / "done") << "";
    if (seeder != nullptr) pclose(seeder);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!ok) {
        std::cerr << "a run failed\n";
        return 1;
    }
    std::printf("anonymous memory per seeding torrent (%d torrents%s%s):\n", count,
                clientInProcess ? ", the engine's requests sent from its own process" : "",
                std::getenv(trimVariable) ? ", every process trimmed its heap first" : "");
    for (int i = 0; i < 3; ++i)
        std::printf("  %s: %.1f KiB (%s)\n", names[i], perTorrent[i], where[i].c_str());
    return 0;
}
