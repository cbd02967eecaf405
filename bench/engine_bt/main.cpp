// Downloads one large torrent from a local seeder through BtBackend and through a bare
// libtorrent session, each in a process of its own, and compares throughput.
//   bench_engine_bt [size MiB, default 512] [rounds, default 2]
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/load_torrent.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_status.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "LocalSettings.h"
#include "Seeder.h"
#include "Tracker.h"
#include "bt/BtBackend.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

long statusKib(const std::string& key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    }
    return -1;
}

// Peak resident memory, and the peak of its anonymous part: libtorrent writes through memory
// maps, so the resident figure also holds cached pages of the downloaded file.
struct Memory {
    long anonPeak = 0;
    void sample() { anonPeak = std::max(anonPeak, statusKib("RssAnon:")); }
    void print(double seconds) const {
        std::cout << seconds << " " << statusKib("VmHWM:") << " " << anonPeak << std::endl;
    }
};

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

int leechEngine(const std::string& torrent, const fs::path& target) {
    dlengine::bt::BtOptions options;
    options.discovery = false;
    options.loopbackOnly = true;
    dlengine::bt::BtBackend backend(options);
    dlengine::TransferSpec spec;
    spec.req.url = torrent;
    spec.res = backend.resolve(spec.req, {});
    spec.opts.name = target.filename().string();
    spec.opts.path = target.parent_path().string();
    spec.target = target;
    Memory memory;
    const auto start = Clock::now();
    auto transfer = backend.open(spec);
    transfer->start();
    for (;;) {
        const dlengine::TransferProgress p = transfer->progress();
        if (p.complete) break;
        if (!p.error.empty()) {
            std::cerr << "engine: " << p.error << "\n";
            return 1;
        }
        memory.sample();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    memory.print(since(start));
    return 0;
}

int leechBare(const std::string& torrent, const fs::path& target) {
    lt::session session(fixtures::localSettings());
    lt::add_torrent_params p = lt::load_torrent_file(torrent);
    p.save_path = target.parent_path().string();
    p.renamed_files[lt::file_index_t{0}] = target.filename().string();
    p.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
    Memory memory;
    const auto start = Clock::now();
    const lt::torrent_handle h = session.add_torrent(p);
    for (;;) {
        const lt::torrent_status st = h.status();
        if (st.state == lt::torrent_status::finished || st.state == lt::torrent_status::seeding) break;
        if (st.errc) {
            std::cerr << "bare: " << st.errc.message() << "\n";
            return 1;
        }
        memory.sample();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    memory.print(since(start));
    return 0;
}

struct Run {
    double seconds = 0;
    long peakKib = 0;
    long anonKib = 0;
};

Run runChild(const std::string& mode, const fs::path& torrent, const fs::path& target) {
    const std::string cmd = fs::read_symlink("/proc/self/exe").string() + " " + mode + " '" +
                            torrent.string() + "' '" + target.string() + "'";
    Run r;
    FILE* out = popen(cmd.c_str(), "r");
    if (!out || std::fscanf(out, "%lf %ld %ld", &r.seconds, &r.peakKib, &r.anonKib) != 3 || pclose(out) != 0) {
        std::cerr << mode << " failed\n";
        std::exit(1);
    }
    std::error_code ec;
    fs::remove_all(target, ec);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--engine") return leechEngine(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "--bare") return leechBare(argv[2], argv[3]);
    const int sizeMiB = argc > 1 ? std::atoi(argv[1]) : 512;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;

    fixtures::Tracker tracker;
    fixtures::Seeder seeder;
    std::cout << "seeding " << sizeMiB << " MiB..." << std::endl;
    const fixtures::SeededTorrent t = seeder.add(
        "bench.bin", {{"", int64_t{sizeMiB} << 20}}, tracker.announceUrl(), 1 << 20);
    const fs::path out = seeder.folder() / "leech";
    fs::create_directories(out);

    double bareTotal = 0, engineTotal = 0;
    long enginePeak = 0, engineAnon = 0;
    for (int i = 1; i <= rounds; ++i) {
        const Run bare = runChild("--bare", t.torrentFile, out / "bare.bin");
        const Run engine = runChild("--engine", t.torrentFile, out / "engine.bin");
        bareTotal += bare.seconds;
        engineTotal += engine.seconds;
        enginePeak = std::max(enginePeak, engine.peakKib);
        engineAnon = std::max(engineAnon, engine.anonKib);
        std::printf("round %d: bare %.2f s (%.0f MiB/s), engine %.2f s (%.0f MiB/s), ratio %.2f; "
                    "peak resident bare %ld MiB, engine %ld MiB; anonymous bare %ld MiB, engine "
                    "%ld MiB\n",
                    i, bare.seconds, sizeMiB / bare.seconds, engine.seconds,
                    sizeMiB / engine.seconds, bare.seconds / engine.seconds, bare.peakKib / 1024,
                    engine.peakKib / 1024, bare.anonKib / 1024, engine.anonKib / 1024);
    }
    std::printf("overall: engine/bare throughput ratio %.2f; engine peak resident %ld MiB, "
                "anonymous %ld MiB\n",
                bareTotal / engineTotal, enginePeak / 1024, engineAnon / 1024);
    return 0;
}
