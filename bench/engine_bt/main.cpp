// Downloads one large torrent from a local seeder that speaks TCP only (aria2c, 127.0.0.1)
// through BtBackend and through a bare libtorrent session with TCP only, each in a process of
// its own, and compares throughput and the time to the first byte on disk. Each round also
// times the first byte of the same torrent from its magnet link (metadata fetch, then the
// data), through BtBackend and through the bare session. Then the same first bytes once more
// from a libtorrent seeder with TCP only, which answers at once.
//   bench_engine_bt [size MiB, default 512] [rounds, default 2]
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/load_torrent.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
    void print(double seconds, double firstByte) const {
        std::cout << seconds << " " << firstByte << " " << statusKib("VmHWM:") << " " << anonPeak
                  << std::endl;
    }
};

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

bool hasBlocks(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_blocks > 0;
}

// The first byte on disk: both leechers write sparse files, so blocks appear with the data. A
// torrent of several files is a folder.
class FirstByte {
public:
    FirstByte(fs::path file, Clock::time_point start) : file_(std::move(file)), start_(start) {}
    void sample() {
        if (seconds_ >= 0) return;
        std::error_code ec;
        bool written = hasBlocks(file_);
        if (!written && fs::is_directory(file_, ec)) {
            for (auto it = fs::recursive_directory_iterator(file_, ec);
                 !ec && it != fs::recursive_directory_iterator() && !written; it.increment(ec))
                written = hasBlocks(it->path());
        }
        if (written) seconds_ = since(start_);
    }
    double seconds() const { return seconds_; }

private:
    fs::path file_;
    Clock::time_point start_;
    double seconds_ = -1;
};

// Samples often enough to see the first byte to a few milliseconds.
constexpr auto kSample = std::chrono::milliseconds(2);

std::string magnetOf(const std::string& torrent) {
    std::ostringstream hash;
    hash << lt::torrent_info(torrent).info_hashes().v1;
    return "magnet:?xt=urn:btih:" + hash.str();
}

// From a .torrent file the clock starts once it is resolved (read from disk); from a magnet
// link it starts before the resolve, which fetches the metadata from the seeder, and the
// child ends at the first byte.
int leechEngine(const std::string& torrent, const std::string& tracker, const fs::path& target,
                bool magnet) {
    dlengine::bt::BtOptions options;
    options.discovery = false;
    options.loopbackOnly = true;
    dlengine::bt::BtBackend backend(options);
    dlengine::TransferSpec spec;
    spec.req.url = magnet ? magnetOf(torrent) : torrent;
    spec.settings.btTrackers = {tracker};
    const auto resolveStart = Clock::now();
    spec.res = backend.resolve(spec.req, spec.settings);
    spec.opts.name = target.filename().string();
    spec.opts.path = target.parent_path().string();
    spec.target = target;
    Memory memory;
    const auto start = magnet ? resolveStart : Clock::now();
    FirstByte first(target, start);
    auto transfer = backend.open(spec);
    transfer->start();
    for (int i = 0;; ++i) {
        first.sample();
        if (magnet && first.seconds() >= 0) break;
        if (i % 25 == 0) {
            const dlengine::TransferProgress p = transfer->progress();
            if (p.complete) break;
            if (!p.error.empty()) {
                std::cerr << "engine: " << p.error << "\n";
                return 1;
            }
            memory.sample();
        }
        std::this_thread::sleep_for(kSample);
    }
    memory.print(since(start), first.seconds());
    return 0;
}

// From a magnet link the bare session writes the torrent under its own name in target, a
// folder, and its child ends at the first byte, as the engine's does.
int leechBare(const std::string& torrent, const std::string& tracker, const fs::path& target,
              bool magnet) {
    lt::settings_pack s = fixtures::localSettings();
    s.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    s.set_bool(lt::settings_pack::enable_incoming_utp, false);
    lt::session session(s);
    lt::add_torrent_params p;
    fs::path file = target;
    if (magnet) {
        p = lt::parse_magnet_uri(magnetOf(torrent));
        p.save_path = target.string();
        file = target / lt::torrent_info(torrent).name();
    } else {
        p = lt::load_torrent_file(torrent);
        p.save_path = target.parent_path().string();
        p.renamed_files[lt::file_index_t{0}] = target.filename().string();
    }
    p.trackers = {tracker};
    p.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
    Memory memory;
    const auto start = Clock::now();
    FirstByte first(file, start);
    const lt::torrent_handle h = session.add_torrent(p);
    for (int i = 0;; ++i) {
        first.sample();
        if (magnet && first.seconds() >= 0) break;
        if (i % 25 == 0) {
            const lt::torrent_status st = h.status();
            if (st.state == lt::torrent_status::finished || st.state == lt::torrent_status::seeding)
                break;
            if (st.errc) {
                std::cerr << "bare: " << st.errc.message() << "\n";
                return 1;
            }
            memory.sample();
        }
        std::this_thread::sleep_for(kSample);
    }
    memory.print(since(start), first.seconds());
    return 0;
}

struct Run {
    double seconds = 0;
    double firstByte = 0;
    long peakKib = 0;
    long anonKib = 0;
};

Run runChild(const std::string& mode, const fs::path& torrent, const std::string& tracker,
             const fs::path& target) {
    const std::string cmd = fs::read_symlink("/proc/self/exe").string() + " " + mode + " '" +
                            torrent.string() + "' '" + tracker + "' '" + target.string() + "'";
    Run r;
    FILE* out = popen(cmd.c_str(), "r");
    if (!out ||
        std::fscanf(out, "%lf %lf %ld %ld", &r.seconds, &r.firstByte, &r.peakKib, &r.anonKib) !=
            4 ||
        pclose(out) != 0) {
        std::cerr << mode << " failed\n";
        std::exit(1);
    }
    std::error_code ec;
    fs::remove_all(target, ec);
    return r;
}

// aria2c seeding the torrent over TCP only (it has no uTP), bound to 127.0.0.1, no DHT, no
// local discovery, no peer exchange; it finds its peers through the local tracker.
class TcpOnlySeeder {
public:
    TcpOnlySeeder(const fixtures::SeededTorrent& t, const std::string& tracker) {
        pid_ = fork();
        if (pid_ == 0) {
            const std::string dir = t.content[0].parent_path().string();
            execlp("aria2c", "aria2c", "--quiet=true", "--enable-dht=false", "--enable-dht6=false",
                   "--bt-enable-lpd=false", "--enable-peer-exchange=false", "--disable-ipv6=true",
                   "--interface=127.0.0.1", "--listen-port=46881-46999", "--seed-ratio=0.0",
                   "--bt-seed-unverified=true", "--check-integrity=false",
                   ("--bt-tracker=" + tracker).c_str(), ("--dir=" + dir).c_str(),
                   t.torrentFile.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~TcpOnlySeeder() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    TcpOnlySeeder(const TcpOnlySeeder&) = delete;
    TcpOnlySeeder& operator=(const TcpOnlySeeder&) = delete;

private:
    pid_t pid_ = -1;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double worst(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

// One child of each kind. aria2c answers a new peer more slowly after a whole download than
// after one that stopped at its first byte: each magnet child follows a whole download.
struct Round {
    Run bare, bareMagnet, engine, magnet;
};

Round runRound(const fs::path& torrent, const std::string& tracker, const fs::path& out) {
    Round r;
    r.bare = runChild("--bare", torrent, tracker, out / "bare.bin");
    r.bareMagnet = runChild("--bare-magnet", torrent, tracker, out / "bare-magnet");
    r.engine = runChild("--engine", torrent, tracker, out / "engine.bin");
    r.magnet = runChild("--magnet", torrent, tracker, out / "magnet.bin");
    return r;
}

// The first bytes of every round, by kind of child.
struct FirstBytes {
    std::vector<double> bare, engine, bareMagnet, magnet;

    void add(const Round& r) {
        bare.push_back(r.bare.firstByte);
        engine.push_back(r.engine.firstByte);
        bareMagnet.push_back(r.bareMagnet.firstByte);
        magnet.push_back(r.magnet.firstByte);
    }
    void printSummary() const {
        std::printf(
            "first byte, median of %zu: bare %.3f s, engine %.3f s; from a magnet: bare %.3f s, "
            "engine %.3f s (worst %.3f s, %.3f s; %.3f s, %.3f s)\n",
            bare.size(), median(bare), median(engine), median(bareMagnet), median(magnet),
            worst(bare), worst(engine), worst(bareMagnet), worst(magnet));
    }
};

// libtorrent seeding over TCP only answers a handshake at once, where aria2c takes about
// 0.5 s: what is left of the first byte is the leecher's own. A v1 torrent, as a magnet task
// takes over its resolve's connection only then.
void promptSeederRounds(const std::string& tracker, const fs::path& out, int rounds) {
    fixtures::Seeder seeder(false);
    const fixtures::SeededTorrent t =
        seeder.addHandMade("prompt", {{{"prompt.bin"}, int64_t{16} << 20}}, tracker);
    FirstBytes first;
    for (int i = 1; i <= rounds; ++i) {
        const Round r = runRound(t.torrentFile, tracker, out);
        first.add(r);
        std::printf(
            "libtorrent seeder, TCP only, round %d: first byte bare %.3f s, engine %.3f s; "
            "from a magnet: bare %.3f s, engine %.3f s\n",
            i, r.bare.firstByte, r.engine.firstByte, r.bareMagnet.firstByte, r.magnet.firstByte);
    }
    std::printf("libtorrent seeder, TCP only: ");
    first.printSummary();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--engine")
        return leechEngine(argv[2], argv[3], argv[4], false);
    if (argc == 5 && std::string(argv[1]) == "--magnet")
        return leechEngine(argv[2], argv[3], argv[4], true);
    if (argc == 5 && std::string(argv[1]) == "--bare")
        return leechBare(argv[2], argv[3], argv[4], false);
    if (argc == 5 && std::string(argv[1]) == "--bare-magnet")
        return leechBare(argv[2], argv[3], argv[4], true);
    const int sizeMiB = argc > 1 ? std::atoi(argv[1]) : 512;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;

    fixtures::Tracker tracker;
    fixtures::Seeder maker;  // makes the torrent and its data; without a tracker nobody finds it
    std::cout << "writing " << sizeMiB << " MiB..." << std::endl;
    fixtures::SeededTorrent t = maker.add("bench.bin", {{"", int64_t{sizeMiB} << 20}}, {}, 1 << 20);
    // aria2c reads v1 metadata only: the same data as a v1 torrent.
    {
        lt::file_storage files;
        files.add_file("bench.bin", t.size);
        lt::create_torrent ct(files, 1 << 20, lt::create_torrent::v1_only);
        lt::set_piece_hashes(ct, t.content[0].parent_path().string());
        std::string metainfo;
        lt::bencode(std::back_inserter(metainfo), ct.generate());
        t.torrentFile = maker.folder() / "v1.torrent";
        std::ofstream(t.torrentFile, std::ios::binary) << metainfo;
    }
    TcpOnlySeeder seeder(t, tracker.announceUrl());
    std::this_thread::sleep_for(std::chrono::seconds(3));  // aria2c announces within a second
    const fs::path out = maker.folder() / "leech";
    fs::create_directories(out);

    double bareTotal = 0, engineTotal = 0, bareFlowing = 0, engineFlowing = 0;
    FirstBytes first;
    for (int i = 1; i <= rounds; ++i) {
        const Round r = runRound(t.torrentFile, tracker.announceUrl(), out);
        const Run& bare = r.bare;
        const Run& engine = r.engine;
        bareTotal += bare.seconds;
        engineTotal += engine.seconds;
        bareFlowing += bare.seconds - bare.firstByte;
        engineFlowing += engine.seconds - engine.firstByte;
        first.add(r);
        std::printf(
            "round %d: bare (TCP only) %.2f s (%.0f MiB/s, first byte %.3f s), engine %.2f s "
            "(%.0f MiB/s, first byte %.3f s), throughput ratio %.2f; first byte from a magnet: "
            "bare %.3f s, engine %.3f s; anonymous memory bare %ld MiB, engine %ld MiB\n",
            i, bare.seconds, sizeMiB / bare.seconds, bare.firstByte, engine.seconds,
            sizeMiB / engine.seconds, engine.firstByte, bare.seconds / engine.seconds,
            r.bareMagnet.firstByte, r.magnet.firstByte, bare.anonKib / 1024, engine.anonKib / 1024);
    }
    std::printf("overall: engine/bare throughput ratio %.2f (after the first byte %.2f); ",
                bareTotal / engineTotal, bareFlowing / engineFlowing);
    first.printSummary();
    promptSeederRounds(tracker.announceUrl(), out, rounds);
    return 0;
}
