// Downloads one torrent from a local seeder through BtBackend and through a bare libtorrent
// session with libtorrent's defaults, each in a process of its own, from a magnet link that
// names the seeder as its only peer. Rounds go straight over loopback and through a relay on
// 127.0.0.1 that delays every UDP datagram and TCP segment by 25 ms and by 100 ms each way,
// from a libtorrent seeder with its defaults (uTP and TCP) and from aria2c (TCP only), and
// give the time to the first byte on disk, the throughput over the whole download and from the
// first byte to the end, and which transport the relay saw carry the data. A last round runs
// the whole engine with its store on a download held to 1 MiB/s for a minute and gives the
// bytes written to the store beside the bytes downloaded; then the engine and a bare session
// that saves its resume data every 30 s are killed at a random moment of a slower download and
// run again, and the bytes the seeder sent twice are set beside those it sent in the 30 s
// before the kill.
//   bench_engine_bt [size MiB, default 256] [seconds of the store round, default 60]
//                   [times each delayed round runs, default 1; 0 for the store rounds only]
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/load_torrent.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>
#include <libtorrent/write_resume_data.hpp>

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
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CountingVfs.h"
#include "DelayRelay.h"
#include "Engine.h"
#include "LocalSettings.h"
#include "Loopback.h"
#include "Seeder.h"
#include "Stats.h"
#include "bt/BtBackend.h"
#include "model/Json.h"
#include "store/Store.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::freePort;

namespace {

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

bool hasBlocks(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_blocks > 0;
}

// The first byte on disk: both leechers write sparse files, so blocks appear with the data.
class FirstByte {
public:
    FirstByte(fs::path file, Clock::time_point start) : file_(std::move(file)), start_(start) {}
    void sample() {
        if (seconds_ < 0 && hasBlocks(file_)) seconds_ = since(start_);
    }
    double seconds() const { return seconds_; }

private:
    fs::path file_;
    Clock::time_point start_;
    double seconds_ = -1;
};

// Samples often enough to see the first byte to a few milliseconds.
constexpr auto kSample = std::chrono::milliseconds(2);

// Both children: the clock starts before the metadata is asked for, and they end when the
// whole torrent is on disk.
int leechEngine(const std::string& magnet, const fs::path& target) {
    dlengine::bt::BtOptions options;
    options.discovery = false;
    options.loopbackOnly = true;
    dlengine::bt::BtBackend backend(options);
    dlengine::TransferSpec spec;
    spec.req.url = magnet;
    const auto start = Clock::now();
    spec.res = backend.resolve(spec.req, spec.settings);
    spec.opts.name = target.filename().string();
    spec.opts.path = target.parent_path().string();
    spec.target = target;
    FirstByte first(target, start);
    auto transfer = backend.open(spec);
    transfer->start();
    for (int i = 0;; ++i) {
        first.sample();
        if (i % 25 == 0) {
            const dlengine::TransferProgress p = transfer->progress();
            if (p.complete) break;
            if (!p.error.empty()) {
                std::cerr << "engine: " << p.error << "\n";
                return 1;
            }
        }
        std::this_thread::sleep_for(kSample);
    }
    std::cout << since(start) << " " << first.seconds() << std::endl;
    return 0;
}

int leechBare(const std::string& magnet, const fs::path& target) {
    lt::session session(fixtures::localSettings());  // libtorrent's defaults otherwise
    lt::add_torrent_params p = lt::parse_magnet_uri(magnet);
    p.save_path = target.parent_path().string();
    p.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
    const auto start = Clock::now();
    // The torrent's one file, under its own name.
    FirstByte first(target.parent_path() / "bench.bin", start);
    const lt::torrent_handle h = session.add_torrent(p);
    for (int i = 0;; ++i) {
        first.sample();
        if (i % 25 == 0) {
            const lt::torrent_status st = h.status();
            if (st.is_finished) break;
            if (st.errc) {
                std::cerr << "bare: " << st.errc.message() << "\n";
                return 1;
            }
        }
        std::this_thread::sleep_for(kSample);
    }
    std::cout << since(start) << " " << first.seconds() << std::endl;
    return 0;
}

// The BitTorrent backend alone, on 127.0.0.1 with nothing discovered.
std::vector<std::unique_ptr<dlengine::Backend>> localBackends() {
    std::vector<std::unique_ptr<dlengine::Backend>> backends;
    dlengine::bt::BtOptions options;
    options.discovery = false;
    options.loopbackOnly = true;
    backends.push_back(std::make_unique<dlengine::bt::BtBackend>(options));
    return backends;
}

dlengine::model::CreateTask magnetTask(const std::string& magnet, const fs::path& folder) {
    dlengine::model::CreateTask body;
    body.req = dlengine::model::Request{};
    body.req->url = magnet;
    body.opt.path = (folder / "downloads").string();
    return body;
}

// The whole engine, store included, for a while: what it writes to the store beside what it
// downloads.
int storeRound(const std::string& magnet, const fs::path& folder, int seconds) {
    fs::create_directories(folder);
    bench::countSqliteWrites();
    dlengine::Store store(folder / "dlengine.db");
    dlengine::Engine engine(store, localBackends());
    const int64_t before = bench::sqliteBytesWritten();
    const auto start = Clock::now();
    engine.create(magnetTask(magnet, folder));
    int64_t downloaded = 0;
    while (since(start) < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const auto list = engine.list({});
        const auto task = dlengine::model::Json::parse(*list.tasks.front());
        downloaded = task.at("progress").at("downloaded").get<int64_t>();
        if (task.at("status") == "done") break;
    }
    const double elapsed = since(start);
    std::cout << elapsed << " " << downloaded << " " << bench::sqliteBytesWritten() - before
              << std::endl;
    return 0;
}

// The whole engine on the store in folder: the task of the magnet is made on the first run
// and found in the store on the next, which ends when it is done.
int crashEngine(const std::string& magnet, const fs::path& folder) {
    fs::create_directories(folder);
    dlengine::Store store(folder / "dlengine.db");
    dlengine::Engine engine(store, localBackends());
    if (engine.list({}).tasks.empty()) engine.create(magnetTask(magnet, folder));
    const auto start = Clock::now();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const auto task = dlengine::model::Json::parse(*engine.list({}).tasks.front());
        if (task.at("status") == "done") break;
        if (task.at("status") == "error") return 1;
    }
    std::cout << since(start) << " 0" << std::endl;
    return 0;
}

// A bare libtorrent session that saves its resume data (with the metadata) every 30 s when
// modified, as a client of it commonly does, and starts from it on the next run.
int crashBare(const std::string& magnet, const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path resume = folder / "resume.dat";
    lt::settings_pack settings = fixtures::localSettings();
    settings.set_int(lt::settings_pack::alert_mask,
                     lt::alert_category::error | lt::alert_category::storage);
    lt::session session(settings);
    lt::add_torrent_params p;
    if (fs::exists(resume)) {
        std::ifstream in(resume, std::ios::binary);
        const std::vector<char> buf((std::istreambuf_iterator<char>(in)), {});
        p = lt::read_resume_data(buf);
        // Resume data need not list the peers: the link's are added, as the engine does.
        for (const auto& peer : lt::parse_magnet_uri(magnet).peers) p.peers.push_back(peer);
    } else {
        p = lt::parse_magnet_uri(magnet);
    }
    p.save_path = folder.string();
    p.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
    const lt::torrent_handle h = session.add_torrent(p);
    const auto start = Clock::now();
    auto lastSave = start;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (h.status().is_finished) break;
        if (Clock::now() - lastSave >= std::chrono::seconds(30)) {
            lastSave = Clock::now();
            h.save_resume_data(lt::torrent_handle::only_if_modified |
                               lt::torrent_handle::save_info_dict);
        }
        std::vector<lt::alert*> alerts;
        session.pop_alerts(&alerts);
        for (lt::alert* a : alerts) {
            if (auto* r = lt::alert_cast<lt::save_resume_data_alert>(a)) {
                const std::vector<char> buf = lt::write_resume_data_buf(r->params);
                const fs::path part = folder / "resume.part";
                std::ofstream(part, std::ios::binary)
                    .write(buf.data(), static_cast<std::streamsize>(buf.size()));
                fs::rename(part, resume);
            }
        }
    }
    std::cout << since(start) << " 0" << std::endl;
    return 0;
}

std::vector<double> runChild(const std::string& mode, const std::string& magnet,
                             const fs::path& target, const std::string& extra = {}) {
    const std::string cmd = fs::read_symlink("/proc/self/exe").string() + " " + mode + " '" +
                            magnet + "' '" + target.string() + "' " + extra;
    FILE* out = popen(cmd.c_str(), "r");
    std::vector<double> values;
    double v = 0;
    while (out && std::fscanf(out, "%lf", &v) == 1) values.push_back(v);
    if (!out || pclose(out) != 0 || values.size() < 2) {
        std::cerr << mode << " failed\n";
        std::exit(1);
    }
    std::error_code ec;
    fs::remove_all(target.parent_path(), ec);
    return values;
}

// A child left running, to be killed.
pid_t startChild(const std::string& mode, const std::string& magnet, const fs::path& folder) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(self.c_str(), self.c_str(), mode.c_str(), magnet.c_str(), folder.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// A seeder serves one child only: a libtorrent seeder that has served one leecher serves the
// next one several times more slowly on loopback (seen with uTP), which would favour whichever
// child runs first.
class Seeding {
public:
    virtual ~Seeding() = default;
    virtual int port() const = 0;
};
using SeedingFactory = std::function<std::unique_ptr<Seeding>()>;

// libtorrent with its defaults (uTP and TCP), seeding the v1 torrent from the maker's data.
class LibtorrentSeeder final : public Seeding {
public:
    // manyPerAddress: a child that comes back after a kill -9 is let in beside its dead uTP
    // connection, which the seeder holds until it times out (every peer is on 127.0.0.1).
    LibtorrentSeeder(const fs::path& torrent, const fs::path& data, int uploadLimit = 0,
                     bool manyPerAddress = false) {
        lt::settings_pack settings = fixtures::localSettings();
        settings.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, manyPerAddress);
        session_ = std::make_unique<lt::session>(settings);
        lt::add_torrent_params p = lt::load_torrent_file(torrent.string());
        p.save_path = data.string();
        p.flags |= lt::torrent_flags::seed_mode;
        p.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
        // A torrent's own limit holds on loopback too, where the session's does not.
        handle_ = session_->add_torrent(p);
        handle_.set_upload_limit(uploadLimit);
    }
    int port() const override { return session_->listen_port(); }
    int64_t uploaded() const { return handle_.status().total_payload_upload; }
    void limitUpload(int bytesPerSecond) { handle_.set_upload_limit(bytesPerSecond); }

private:
    std::unique_ptr<lt::session> session_;
    lt::torrent_handle handle_;
};

// aria2c seeding over TCP only (it has no uTP), bound to 127.0.0.1, no DHT, no local
// discovery, no peer exchange, no tracker: the leechers know its port from the magnet link.
class Aria2Seeder final : public Seeding {
public:
    Aria2Seeder(const fs::path& torrent, const fs::path& data) : port_(freePort()) {
        pid_ = fork();
        if (pid_ == 0) {
            const std::string port = "--listen-port=" + std::to_string(port_);
            execlp("aria2c", "aria2c", "--quiet=true", "--enable-dht=false", "--enable-dht6=false",
                   "--bt-enable-lpd=false", "--enable-peer-exchange=false", "--disable-ipv6=true",
                   "--interface=127.0.0.1", port.c_str(), "--seed-ratio=0.0",
                   "--bt-seed-unverified=true", "--check-integrity=false",
                   ("--dir=" + data.string()).c_str(), torrent.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));  // it opens its port
    }
    ~Aria2Seeder() override {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Aria2Seeder(const Aria2Seeder&) = delete;
    Aria2Seeder& operator=(const Aria2Seeder&) = delete;
    int port() const override { return port_; }

private:
    int port_;
    pid_t pid_ = -1;
};

bool hasAria2() {
    return std::system("command -v aria2c > /dev/null 2>&1") == 0;
}

struct Leech {
    double seconds = 0;
    double firstByte = 0;
    int64_t udp = 0, tcp = 0;  // bytes from the seeder through the relay
};

// The data's own time: the wait for the metadata and the first connection left out.
double afterFirstByte(const Leech& l) {
    return l.seconds - l.firstByte;
}

std::string transport(const Leech& l, int delayMs) {
    if (delayMs == 0) return "-";
    const double total = static_cast<double>(l.udp + l.tcp);
    if (total <= 0) return "none";
    char out[48];
    std::snprintf(out, sizeof out, "uTP %.0f%%", 100.0 * static_cast<double>(l.udp) / total);
    return out;
}

// One child through a fresh seeder, behind a relay when delayMs > 0.
Leech leech(const char* mode, const SeedingFactory& makeSeeder, const std::string& hash,
            int delayMs, const fs::path& out) {
    const std::unique_ptr<Seeding> seeder = makeSeeder();
    std::unique_ptr<fixtures::DelayRelay> relay;
    int port = seeder->port();
    if (delayMs > 0) {
        relay = std::make_unique<fixtures::DelayRelay>(port, std::chrono::milliseconds(delayMs));
        port = relay->port();
    }
    const std::string magnet =
        "magnet:?xt=urn:btih:" + hash + "&x.pe=127.0.0.1:" + std::to_string(port);
    const std::vector<double> r = runChild(mode, magnet, out / (mode + 2) / "bench.bin");
    Leech l{r[0], r[1], 0, 0};
    if (relay) {
        l.udp = relay->udpFromPeer();
        l.tcp = relay->tcpFromPeer();
    }
    return l;
}

// Each delay runs repeats times, the two children in turns first (the machine's load drifts),
// and ends with the medians of the ratios when it ran more than once.
void delayedRounds(const std::string& seederName, const SeedingFactory& makeSeeder,
                   const std::string& hash, int sizeMiB, const fs::path& out, int repeats) {
    for (const int delayMs : {0, 25, 100}) {
        std::vector<double> firstBytes, wholes, afters;
        for (int repeat = 0; repeat < repeats; ++repeat) {
            Leech bare, engine;
            if (repeat % 2 == 0) {
                bare = leech("--bare", makeSeeder, hash, delayMs, out);
                engine = leech("--engine", makeSeeder, hash, delayMs, out);
            } else {
                engine = leech("--engine", makeSeeder, hash, delayMs, out);
                bare = leech("--bare", makeSeeder, hash, delayMs, out);
            }
            firstBytes.push_back(engine.firstByte - bare.firstByte);
            wholes.push_back(bare.seconds / engine.seconds);
            afters.push_back(afterFirstByte(bare) / afterFirstByte(engine));
            std::printf(
                "%s, %3d ms each way: first byte bare %.3f s, engine %.3f s (%+.3f s); whole "
                "download bare %.1f MiB/s, engine %.1f MiB/s, ratio %.2f; after the first byte "
                "bare %.1f MiB/s, engine %.1f MiB/s, ratio %.2f; transport bare %s, engine %s\n",
                seederName.c_str(), delayMs, bare.firstByte, engine.firstByte, firstBytes.back(),
                sizeMiB / bare.seconds, sizeMiB / engine.seconds, wholes.back(),
                sizeMiB / afterFirstByte(bare), sizeMiB / afterFirstByte(engine), afters.back(),
                transport(bare, delayMs).c_str(), transport(engine, delayMs).c_str());
            std::fflush(stdout);
        }
        if (repeats > 1) {
            std::printf(
                "%s, %3d ms each way, median of %d: first byte %+.3f s, whole download ratio "
                "%.2f, after the first byte ratio %.2f\n",
                seederName.c_str(), delayMs, repeats, bench::median(firstBytes),
                bench::median(wholes), bench::median(afters));
            std::fflush(stdout);
        }
    }
}

// Kills a child at a random moment between 35 and 90 s into a download held to rate (after
// its first save at 30 s), runs it again to the end, and gives the bytes the seeder sent twice
// against those it sent in the 30 s before the kill.
void crashRound(const char* mode, const fs::path& torrent, const fs::path& data,
                const std::string& hash, int64_t size, int rate, std::mt19937& random,
                const fs::path& folder) {
    LibtorrentSeeder seeder(torrent, data, rate, true);
    const std::string magnet =
        "magnet:?xt=urn:btih:" + hash + "&x.pe=127.0.0.1:" + std::to_string(seeder.port());
    const pid_t pid = startChild(mode, magnet, folder / "x");
    const auto start = Clock::now();
    const auto killAt = start + std::chrono::milliseconds(
                                    std::uniform_int_distribution<int>(35'000, 90'000)(random));
    std::vector<std::pair<Clock::time_point, int64_t>> sent;
    while (Clock::now() < killAt) {
        sent.emplace_back(Clock::now(), seeder.uploaded());
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    sent.emplace_back(Clock::now(), seeder.uploaded());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const auto [killedAt, atKill] = sent.back();
    int64_t before = 0;
    for (const auto& [at, bytes] : sent) {
        if (killedAt - at >= std::chrono::seconds(30)) before = bytes;
    }
    seeder.limitUpload(0);
    runChild(mode, magnet, folder / "x");  // removes the folder after
    const double again = static_cast<double>(seeder.uploaded() - size);
    std::printf(
        "%s killed %.0f s in, at %.1f MiB: sent again %.2f MiB, sent in the 30 s before "
        "the kill %.2f MiB (%.2f)\n",
        mode + 2, std::chrono::duration<double>(killedAt - start).count(),
        static_cast<double>(atKill) / (1 << 20), again / (1 << 20),
        static_cast<double>(atKill - before) / (1 << 20),
        again / static_cast<double>(atKill - before));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--engine") return leechEngine(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "--bare") return leechBare(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "--crash-engine")
        return crashEngine(argv[2], fs::path(argv[3]).parent_path());
    if (argc == 4 && std::string(argv[1]) == "--crash-bare")
        return crashBare(argv[2], fs::path(argv[3]).parent_path());
    if (argc == 5 && std::string(argv[1]) == "--store")
        return storeRound(argv[2], fs::path(argv[3]).parent_path(), std::atoi(argv[4]));
    const int sizeMiB = argc > 1 ? std::atoi(argv[1]) : 256;
    const int storeSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    // 0 runs the store rounds only.
    const int repeats = argc > 3 ? std::max(0, std::atoi(argv[3])) : 1;

    fixtures::Seeder maker;  // makes the data; it seeds a hybrid torrent nobody asks for
    std::cout << "writing " << sizeMiB << " MiB..." << std::endl;
    const fixtures::SeededTorrent t =
        maker.add("bench.bin", {{"", int64_t{sizeMiB} << 20}}, {}, 1 << 20);
    const fs::path data = t.content[0].parent_path();
    // aria2c reads v1 metadata only: both seeders serve the same v1 torrent.
    const fs::path torrent = maker.folder() / "v1.torrent";
    {
        lt::file_storage files;
        files.add_file("bench.bin", t.size);
        lt::create_torrent ct(files, 1 << 20, lt::create_torrent::v1_only);
        lt::set_piece_hashes(ct, data.string());
        std::string metainfo;
        lt::bencode(std::back_inserter(metainfo), ct.generate());
        std::ofstream(torrent, std::ios::binary) << metainfo;
    }
    std::ostringstream hash;
    hash << lt::torrent_info(torrent.string()).info_hashes().v1;
    const fs::path out = maker.folder() / "leech";

    if (repeats == 0) {
        // Only the store rounds below.
    } else {
        delayedRounds(
            "libtorrent seeder (uTP and TCP)",
            [&] { return std::make_unique<LibtorrentSeeder>(torrent, data); }, hash.str(), sizeMiB,
            out, repeats);
        if (hasAria2()) {
            delayedRounds(
                "aria2c seeder (TCP only)",
                [&] { return std::make_unique<Aria2Seeder>(torrent, data); }, hash.str(), sizeMiB,
                out, repeats);
        } else {
            std::printf("aria2c is not installed: no rounds from a seeder with TCP only\n");
        }
    }

    {
        LibtorrentSeeder seeder(torrent, data, 1 << 20);
        const std::string magnet = "magnet:?xt=urn:btih:" + hash.str() +
                                   "&x.pe=127.0.0.1:" + std::to_string(seeder.port());
        const std::vector<double> r =
            runChild("--store", magnet, out / "store" / "x", std::to_string(storeSeconds));
        const double minutes = r[0] / 60;
        std::printf(
            "store, one torrent held to 1 MiB/s for %.0f s: %.0f bytes written to the store a "
            "minute, %.0f bytes downloaded a minute (%.3f%%)\n",
            r[0], r[2] / minutes, r[1] / minutes, 100 * r[2] / r[1]);
        std::fflush(stdout);
    }
    {
        // Long enough at this rate that a kill between 35 and 90 s finds it unfinished.
        const int rate = static_cast<int>(std::min<int64_t>(t.size / 120, 1 << 20));
        std::mt19937 random(std::random_device{}());
        for (const char* mode : {"--crash-bare", "--crash-engine"}) {
            crashRound(mode, torrent, data, hash.str(), t.size, rate, random, out / "crash");
        }
    }
    return 0;
}
