// Downloads one torrent from a local seeder through BtBackend and through a bare libtorrent
// session with libtorrent's defaults, each in a process of its own, from a magnet link that
// names the seeder as its only peer. Rounds go straight over loopback and through a relay on
// 127.0.0.1 that delays every UDP datagram and TCP segment by 25 ms and by 100 ms each way,
// from a libtorrent seeder with its defaults (uTP and TCP) and from aria2c (TCP only), and
// give the time to the first byte on disk, the throughput over the whole download and from the
// first byte to the end, and which transport the relay saw carry the data. The swarm round
// sets the whole engine beside a bare session in a swarm with history (opentracker still
// listing earlier downloaders that were killed, a seeder on 127.0.0.2) and gives the first
// byte from a .torrent file and from a magnet link that names the tracker. A last round runs
// the whole engine with its store on a download held to 1 MiB/s for a minute and gives the
// bytes written to the store beside the bytes downloaded; then the engine and a bare session
// that saves its resume data every 30 s are killed at a random moment of a slower download and
// run again, and the bytes the seeder sent twice are set beside those it sent in the 30 s
// before the kill.
//   bench_engine_bt [size MiB, default 256] [seconds of the store round, default 60]
//                   [times each delayed round runs, default 1; 0 for the store rounds only]
//                   [delayed|swarm|store: that round alone]
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/announce_entry.hpp>
#include <libtorrent/bdecode.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/entry.hpp>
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
#include <sys/prctl.h>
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
#include "EngineError.h"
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
    double elapsed() const { return since(start_); }

private:
    fs::path file_;
    Clock::time_point start_;
    double seconds_ = -1;
};

// Samples often enough to see the first byte to a few milliseconds.
constexpr auto kSample = std::chrono::milliseconds(2);

// Samples the first byte until ended() says "done" or gives an error, or until limit seconds
// (0: none) have passed; prints the seconds to the end and to the first byte (-1 for none).
int watch(FirstByte first, double limit, const std::function<std::string()>& ended) {
    for (int i = 0;; ++i) {
        first.sample();
        if (i % 25 == 0) {
            const std::string end = ended();
            if (end == "done") break;
            if (!end.empty()) {
                std::cerr << end << "\n";
                return 1;
            }
            if (limit > 0 && first.elapsed() > limit) break;
        }
        std::this_thread::sleep_for(kSample);
    }
    std::cout << first.elapsed() << " " << first.seconds() << std::endl;
    return 0;
}

// The children, from a magnet link or a .torrent file: the clock starts before the metadata
// is asked for (or the file read), and they end when the whole torrent is on disk or, with a
// limit, when it has passed.
int leechEngine(const std::string& url, const fs::path& target, double limit) {
    dlengine::bt::BtOptions options;
    options.discovery = false;
    options.loopbackOnly = true;
    dlengine::bt::BtBackend backend(options);
    dlengine::TransferSpec spec;
    spec.req.url = url;
    const auto start = Clock::now();
    spec.res = backend.resolve(spec.req, spec.settings);
    spec.opts.name = target.filename().string();
    spec.opts.path = target.parent_path().string();
    spec.target = target;
    FirstByte first(target, start);
    auto transfer = backend.open(spec);
    transfer->start();
    return watch(first, limit, [&] {
        const dlengine::TransferProgress p = transfer->progress();
        return p.complete ? std::string("done") : p.error;
    });
}

bool isTorrentFile(const std::string& url) {
    return url.ends_with(".torrent");
}

int leechBare(const std::string& url, const fs::path& target, double limit) {
    lt::session session(fixtures::localSettings());  // libtorrent's defaults otherwise
    lt::add_torrent_params p =
        isTorrentFile(url) ? lt::load_torrent_file(url) : lt::parse_magnet_uri(url);
    p.save_path = target.parent_path().string();
    p.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
    const auto start = Clock::now();
    // The torrent's one file, under its own name.
    FirstByte first(target.parent_path() / "bench.bin", start);
    const lt::torrent_handle h = session.add_torrent(p);
    return watch(first, limit, [&] {
        const lt::torrent_status st = h.status();
        return st.is_finished ? std::string("done") : st.errc ? st.errc.message() : "";
    });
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

dlengine::model::CreateTask linkTask(const std::string& url, const fs::path& folder) {
    dlengine::model::CreateTask body;
    body.req = dlengine::model::Request{};
    body.req->url = url;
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
    engine.create(linkTask(magnet, folder));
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
    if (engine.list({}).tasks.empty()) engine.create(linkTask(magnet, folder));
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

// The whole engine with its store, as a client's create makes a task of the link or file.
int leechWhole(const std::string& url, const fs::path& target, double limit) {
    const fs::path folder = target.parent_path();
    fs::create_directories(folder);
    dlengine::Store store(folder / "dlengine.db");
    dlengine::Engine engine(store, localBackends());
    const auto start = Clock::now();
    FirstByte first(folder / "downloads" / "bench.bin", start);
    try {
        engine.create(linkTask(url, folder));
    } catch (const dlengine::EngineError& e) {
        // A magnet's metadata, which no peer sent within its time: no byte either.
        std::cerr << e.what() << "\n";
        std::cout << first.elapsed() << " -1" << std::endl;
        return 0;
    }
    return watch(first, limit, [&] {
        const auto task = dlengine::model::Json::parse(*engine.list({}).tasks.front());
        if (task.at("status") == "done") return std::string("done");
        return task.at("status") == "error" ? task.dump() : "";
    });
}

// An earlier downloader: a bare session that gets the whole torrent and seeds on until it is
// killed.
int earlierDownloader(const std::string& torrent, const fs::path& folder) {
    fs::create_directories(folder);
    lt::session session(fixtures::localSettings());
    lt::add_torrent_params p = lt::load_torrent_file(torrent);
    p.save_path = folder.string();
    p.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
    session.add_torrent(p);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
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
    // address: a loopback address of its own, as a seeder on another host has.
    LibtorrentSeeder(const fs::path& torrent, const fs::path& data, int uploadLimit = 0,
                     bool manyPerAddress = false, const std::string& address = "127.0.0.1") {
        lt::settings_pack settings = fixtures::localSettings();
        settings.set_str(lt::settings_pack::listen_interfaces, address + ":0");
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
    // Whether its torrent's trackers have taken its first announce.
    bool announced() const {
        for (const lt::announce_entry& t : handle_.trackers()) {
            for (const lt::announce_endpoint& e : t.endpoints) {
                const auto& v1 = e.info_hashes[lt::protocol_version::V1];
                if (v1.start_sent && !v1.updating && v1.fails == 0) return true;
            }
        }
        return false;
    }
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
            closefrom(3);  // the seeders' sockets stay with their sessions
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

bool hasOpentracker() {
    return std::system("command -v opentracker > /dev/null 2>&1") == 0;
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = testsupport::loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Debian's opentracker on 127.0.0.1, TCP and UDP on one port: as a public tracker does, it
// keeps a peer that went without saying "stopped" (a client that was killed) listed until its
// timeout of half an hour or more. Debian's build tracks the torrents of its white list only.
class OpenTracker {
public:
    OpenTracker(const fs::path& dir, const std::string& infoHash) : port_(freePort()) {
        fs::create_directories(dir);
        std::ofstream(dir / "whitelist") << infoHash << "\n";
        pid_ = fork();
        if (pid_ == 0) {
            closefrom(3);                      // the seeders' sockets stay with their sessions
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // a bench that fails half-way leaves none running
            const std::string port = std::to_string(port_);
            // The list's path is inside the folder it changes its root to.
            execlp("opentracker", "opentracker", "-i", "127.0.0.1", "-p", port.c_str(), "-P",
                   port.c_str(), "-d", dir.c_str(), "-w", "/whitelist",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 500 && !accepts(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~OpenTracker() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    OpenTracker(const OpenTracker&) = delete;
    OpenTracker& operator=(const OpenTracker&) = delete;
    std::string announceUrl() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/announce";
    }

private:
    int port_;
    pid_t pid_ = -1;
};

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

// The range and the quartiles of ratios from run to run.
std::string spread(const std::vector<double>& v) {
    char out[96];
    std::snprintf(out, sizeof out, "range %.2f to %.2f, quartiles %.2f to %.2f",
                  bench::percentile(v, 0), bench::percentile(v, 1), bench::percentile(v, 0.25),
                  bench::percentile(v, 0.75));
    return out;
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
                "%.2f (%s), after the first byte ratio %.2f (%s)\n",
                seederName.c_str(), delayMs, repeats, bench::median(firstBytes),
                bench::median(wholes), spread(wholes).c_str(), bench::median(afters),
                spread(afters).c_str());
            std::fflush(stdout);
        }
    }
}

// The swarm of a torrent that has been around: its tracker (opentracker) still lists the
// earlier downloaders that were killed (bare sessions and aria2c, all on 127.0.0.1, their ports
// closed now), and one libtorrent seeder with its defaults has an address of its own
// (127.0.0.2), fresh for each child. Each child downloads from the .torrent file and from a
// magnet link that names the tracker only.
class SwarmWithHistory {
public:
    SwarmWithHistory(const fs::path& torrent, const fs::path& data, const fs::path& folder)
        : data_(data), folder_(folder), tracker_(folder / "tracker", v1Hex(torrent)) {
        // The same info dictionary, so the same torrent, with the tracker named.
        std::ifstream in(torrent, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        lt::entry e;
        e = lt::bdecode(bytes);
        e["announce"] = tracker_.announceUrl();
        std::string metainfo;
        lt::bencode(std::back_inserter(metainfo), e);
        torrent_ = folder / "swarm.torrent";
        std::ofstream(torrent_, std::ios::binary) << metainfo;
        size_ = lt::torrent_info(torrent_.string()).total_size();
        magnet_ = "magnet:?xt=urn:btih:" + v1Hex(torrent_) + "&tr=" + tracker_.announceUrl();
    }
    // One earlier downloader that fetched the torrent from a seeder, then was killed; one that
    // has not got it all by then is killed all the same (it is listed as well). Returns
    // whether it got it all.
    bool addGone(bool aria2) {
        const auto seeder = seed();
        const fs::path folder = folder_ / ("gone" + std::to_string(gone_++));
        const pid_t pid =
            aria2 ? startAria2(folder) : startChild("--earlier", torrent_.string(), folder);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline && !complete(folder / "bench.bin"))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const bool whole = complete(folder / "bench.bin");
        std::this_thread::sleep_for(std::chrono::seconds(1));  // its announces are out
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return whole;
    }
    std::unique_ptr<LibtorrentSeeder> seed() const {
        auto seeder = std::make_unique<LibtorrentSeeder>(torrent_, data_, 0, false, "127.0.0.2");
        for (int i = 0; i < 1000 && !seeder->announced(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return seeder;
    }
    const fs::path& torrent() const { return torrent_; }
    const std::string& magnet() const { return magnet_; }

private:
    static std::string v1Hex(const fs::path& torrent) {
        std::ostringstream hash;
        hash << lt::torrent_info(torrent.string()).info_hashes().v1;
        return hash.str();
    }
    // Both write the file sparse: all its blocks are there once it is whole.
    bool complete(const fs::path& file) const {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 && st.st_blocks * 512 >= size_;
    }
    pid_t startAria2(const fs::path& folder) const {
        const pid_t pid = fork();
        if (pid == 0) {
            closefrom(3);  // the seeders' sockets stay with their sessions
            execlp("aria2c", "aria2c", "--quiet=true", "--enable-dht=false", "--enable-dht6=false",
                   "--bt-enable-lpd=false", "--enable-peer-exchange=false", "--disable-ipv6=true",
                   "--interface=127.0.0.1", ("--listen-port=" + std::to_string(freePort())).c_str(),
                   "--seed-time=600", ("--dir=" + folder.string()).c_str(), torrent_.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    fs::path data_, folder_, torrent_;
    int64_t size_ = 0;
    OpenTracker tracker_;
    std::string magnet_;
    int gone_ = 0;
};

// A child that has no byte after this long is given up on: libtorrent's defaults wait a minute
// and more before they try a peer that closed a connection again.
constexpr int kSwarmLimit = 60;

std::string firstByteText(double seconds) {
    if (seconds < 0) return "none in " + std::to_string(kSwarmLimit) + " s";
    char out[32];
    std::snprintf(out, sizeof out, "%.3f s", seconds);
    return out;
}

// Each child, in turns first, from a fresh seeder of the swarm: the first byte and the whole.
void swarmRounds(const fs::path& torrent, const fs::path& data, const fs::path& out, int repeats) {
    SwarmWithHistory swarm(torrent, data, out / "swarm");
    for (int i = 0; i < 4; ++i) {
        const bool aria2 = i == 3 && hasAria2();
        const bool whole = swarm.addGone(aria2);
        std::printf("swarm with history: earlier downloader %d (%s) %s, then killed\n", i + 1,
                    aria2 ? "aria2c" : "bare libtorrent",
                    whole ? "got the whole torrent" : "got less than all of it in 20 s");
    }
    for (const bool file : {true, false}) {
        const std::string url = file ? swarm.torrent().string() : swarm.magnet();
        const char* kind = file ? ".torrent file" : "magnet link with the tracker";
        std::vector<double> bareFirst, engineFirst;
        for (int repeat = 0; repeat < std::max(repeats, 1); ++repeat) {
            std::vector<double> bare, engine;
            for (const bool engineTurn : {repeat % 2 == 1, repeat % 2 == 0}) {
                const auto seeder = swarm.seed();
                const char* mode = engineTurn ? "--whole" : "--bare";
                (engineTurn ? engine : bare) = runChild(mode, url, out / (mode + 2) / "bench.bin",
                                                        std::to_string(kSwarmLimit));
            }
            // A child without a byte counts as the limit.
            bareFirst.push_back(bare[1] < 0 ? kSwarmLimit : bare[1]);
            engineFirst.push_back(engine[1] < 0 ? kSwarmLimit : engine[1]);
            std::printf(
                "swarm with history, %s: first byte bare %s, engine %s; whole download bare "
                "%.2f s, engine %.2f s\n",
                kind, firstByteText(bare[1]).c_str(), firstByteText(engine[1]).c_str(), bare[0],
                engine[0]);
            std::fflush(stdout);
        }
        if (repeats > 1) {
            auto late = [](const std::vector<double>& v) {
                return std::count_if(v.begin(), v.end(), [](double s) { return s > 1; });
            };
            std::printf(
                "swarm with history, %s, %d runs: first byte bare median %.3f s (%s), engine "
                "median %.3f s (%s); later than 1 s: bare %td, engine %td\n",
                kind, repeats, bench::median(bareFirst), spread(bareFirst).c_str(),
                bench::median(engineFirst), spread(engineFirst).c_str(), late(bareFirst),
                late(engineFirst));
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
    // A leeching child's optional last argument: the seconds after which it gives up.
    const double limit = argc == 5 ? std::atof(argv[4]) : 0;
    const std::string child = argc > 1 ? argv[1] : "";
    // A child of the bench: the seeders' sockets it inherited stay with their sessions.
    if (child.starts_with("--")) closefrom(3);
    if (argc >= 4 && child == "--engine") return leechEngine(argv[2], argv[3], limit);
    if (argc >= 4 && child == "--bare") return leechBare(argv[2], argv[3], limit);
    if (argc >= 4 && child == "--whole") return leechWhole(argv[2], argv[3], limit);
    if (argc == 4 && std::string(argv[1]) == "--crash-engine")
        return crashEngine(argv[2], fs::path(argv[3]).parent_path());
    if (argc == 4 && std::string(argv[1]) == "--crash-bare")
        return crashBare(argv[2], fs::path(argv[3]).parent_path());
    if (argc == 4 && std::string(argv[1]) == "--earlier")
        return earlierDownloader(argv[2], argv[3]);
    if (argc == 5 && std::string(argv[1]) == "--store")
        return storeRound(argv[2], fs::path(argv[3]).parent_path(), std::atoi(argv[4]));
    const int sizeMiB = argc > 1 ? std::atoi(argv[1]) : 256;
    const int storeSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    // 0 runs the store rounds only.
    const int repeats = argc > 3 ? std::max(0, std::atoi(argv[3])) : 1;
    // Which rounds: "delayed", "swarm" or "store"; all of them when not named.
    const std::string only = argc > 4 ? argv[4] : "";
    auto runs = [&](const char* round) { return only.empty() || only == round; };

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

    if (repeats == 0 || !runs("delayed")) {
        // Only the rounds below.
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

    if (repeats > 0 && runs("swarm")) {
        if (hasOpentracker()) {
            swarmRounds(torrent, data, out, repeats);
        } else {
            std::printf("opentracker is not installed: no round in a swarm with history\n");
        }
    }
    if (!runs("store")) return 0;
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
