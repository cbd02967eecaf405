#include "Seeder.h"

#include "LocalSettings.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/entry.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_stats.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

namespace fixtures {

namespace fs = std::filesystem;

namespace {

// The hash streams out as hex text; this string is the info hash of a link and the key limitUpload
// matches on.
std::string hex(const lt::sha1_hash& h) {
    std::ostringstream out;
    out << h;
    return out.str();
}

// Content is a function of the file's index and size, so tests can rebuild it.
std::string content(size_t index, int64_t size) {
    // Uses the same seed and one generated value per byte as writeFile, so content(i, n) equals
    // the bytes writeFile(path, i, n) writes.
    std::mt19937_64 gen(0x5eed0000u + index);
    std::string out(static_cast<size_t>(size), '\0');
    for (auto& c : out) c = static_cast<char>(gen());
    return out;
}

void writeFile(const fs::path& path, size_t index, int64_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937_64 gen(0x5eed0000u + index);
    std::string chunk;
    for (int64_t left = size; left > 0;) {
        // Writes in pieces of at most 1 MiB, so a large file is never held whole in memory.
        const int64_t n = std::min<int64_t>(left, 1 << 20);
        chunk.resize(static_cast<size_t>(n));
        for (auto& c : chunk) c = static_cast<char>(gen());
        out.write(chunk.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    // Checked once after every write, since the stream's failed state stays set.
    if (!out) throw std::runtime_error("seeder: cannot write " + path.string());
}

}  // namespace

std::string SeededTorrent::magnet(const std::string& tracker) const {
    std::string m = "magnet:?xt=urn:btih:" + infoHash;
    if (tracker.empty()) return m;
    m += "&tr=";
    for (const char c : tracker) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
            m += c;
        } else {
            static const char* digits = "0123456789ABCDEF";
            m += '%';
            m += digits[u >> 4];
            m += digits[u & 15];
        }
    }
    return m;
}

struct Seeder::Impl {
    fs::path root;
    std::unique_ptr<lt::session> session;
    mutable std::mutex mutex;
    std::vector<lt::torrent_handle> handles;
    int counter = 0;

    fs::path nextFolder() {
        // Folders are named t0, t1 and so on in the order torrents are added.
        const fs::path dir = root / ("t" + std::to_string(counter++));
        fs::create_directories(dir / "data");
        return dir;
    }

    SeededTorrent seed(const fs::path& dir, const std::string& name, std::string metainfo,
                       const std::string& tracker, bool writeContent) {
        auto ti = std::make_shared<lt::torrent_info>(metainfo, lt::from_span);
        SeededTorrent t;
        t.name = name;
        t.infoHash = hex(ti->info_hashes().v1);
        t.torrentFile = dir / "meta.torrent";
        const lt::file_storage& files = ti->files();
        for (const lt::file_index_t i : files.file_range()) {
            // Pad files are skipped, so content, sizes and size cover only real files.
            if (files.pad_file_at(i)) continue;
            const fs::path p = files.file_path(i, (dir / "data").string());
            // The index is the count of real files so far, which matches the index addHandMade
            // used to build that file's content.
            if (writeContent) writeFile(p, t.content.size(), files.file_size(i));
            t.content.push_back(p);
            t.sizes.push_back(files.file_size(i));
            t.size += files.file_size(i);
        }
        {
            std::ofstream out(t.torrentFile, std::ios::binary);
            out.write(metainfo.data(), static_cast<std::streamsize>(metainfo.size()));
        }
        t.metainfo = std::move(metainfo);

        lt::add_torrent_params p;
        p.save_path = (dir / "data").string();
        if (!tracker.empty()) p.trackers.push_back(tracker);
        lt::torrent_handle h;
        if (ti->priv()) {
            // libtorrent leaves a private torrent's metadata exchange out when it has the
            // metadata at once; some clients serve it, and a magnet link then resolves.
            p.info_hashes = ti->info_hashes();
            // Added by its hashes alone, and the info section is handed over afterwards through
            // set_metadata.
            h = session->add_torrent(p);
            const auto info = ti->info_section();
            h.set_metadata({info.data(), static_cast<std::ptrdiff_t>(info.size())});
        } else {
            p.ti = ti;
            // In seed mode libtorrent treats the files as complete and does not check them when
            // the torrent is added.
            p.flags = lt::torrent_flags::seed_mode;
            h = session->add_torrent(p);
        }
        {
            std::lock_guard lock(mutex);
            handles.push_back(h);
        }
        // Blocks until the tracker has answered, so a client that starts right after add can find
        // this seeder.
        if (!tracker.empty()) awaitAnnounce(h, ti->info_hashes());
        return t;
    }

    // A hybrid torrent announces its v1 and its v2 hash separately, and a link names the v1
    // hash only: the seeder is known once both announces are answered.
    void awaitAnnounce(const lt::torrent_handle& h, const lt::info_hash_t& hashes) {
        std::set<lt::protocol_version> pending;
        if (hashes.has_v1()) pending.insert(lt::protocol_version::V1);
        if (hashes.has_v2()) pending.insert(lt::protocol_version::V2);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // Waits up to 15 seconds; every alert popped here that is not a matching tracker reply is
        // discarded.
        while (!pending.empty() && std::chrono::steady_clock::now() < deadline) {
            session->wait_for_alert(std::chrono::milliseconds(200));
            std::vector<lt::alert*> alerts;
            session->pop_alerts(&alerts);
            for (lt::alert* a : alerts) {
                if (auto* r = lt::alert_cast<lt::tracker_reply_alert>(a); r && r->handle == h) {
                    pending.erase(r->version);
                }
            }
        }
        if (!pending.empty()) throw std::runtime_error("seeder: the tracker never answered");
    }
};

Seeder::Seeder(bool utp) : d_(std::make_unique<Impl>()) {
    d_->root =
        fs::temp_directory_path() / ("tarvio-seeder-" + std::to_string(std::random_device{}()));
    fs::create_directories(d_->root);
    lt::settings_pack s = localSettings();
    s.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    // Caps the wait for the tracker's stop announce at one second when torrents are removed or the
    // session ends.
    s.set_int(lt::settings_pack::stop_tracker_timeout, 1);
    // One flag sets uTP both ways; without it, peers reach this seeder over TCP only.
    s.set_bool(lt::settings_pack::enable_incoming_utp, utp);
    s.set_bool(lt::settings_pack::enable_outgoing_utp, utp);
    // Tracker alerts are what awaitAnnounce waits for.
    s.set_int(lt::settings_pack::alert_mask,
              lt::alert_category::status | lt::alert_category::error | lt::alert_category::tracker);
    d_->session = std::make_unique<lt::session>(s);
}

Seeder::~Seeder() {
    // The session is destroyed before the folder it seeds from is removed.
    d_->session.reset();
    std::error_code ec;
    fs::remove_all(d_->root, ec);
}

SeededTorrent Seeder::add(const std::string& name, const std::vector<SeedFile>& files,
                          const std::string& tracker, int pieceSize, const SeedOptions& options) {
    // A single file with an empty path makes a one-file torrent named after the torrent; otherwise
    // files go under a folder of that name.
    const bool single = files.size() == 1 && files[0].path.empty();
    const fs::path dir = d_->nextFolder();
    lt::file_storage storage;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string rel = single ? name : name + "/" + files[i].path;
        writeFile(dir / "data" / rel, i, files[i].size);
        storage.add_file(rel, files[i].size);
    }
    lt::create_torrent ct(storage, pieceSize);
    // With a first tracker, it takes tier 0 and the given tracker tier 1; otherwise the given
    // tracker alone takes tier 0.
    if (!options.firstTracker.empty()) ct.add_tracker(options.firstTracker, 0);
    if (!tracker.empty()) ct.add_tracker(tracker, options.firstTracker.empty() ? 0 : 1);
    ct.set_priv(options.isPrivate);
    // Hashes the files just written under data.
    lt::set_piece_hashes(ct, (dir / "data").string());
    std::string metainfo;
    lt::bencode(std::back_inserter(metainfo), ct.generate());
    // False, because the files were written above.
    return d_->seed(dir, name, std::move(metainfo), tracker, false);
}

SeededTorrent Seeder::addHandMade(const std::string& name, const std::vector<RawSeedFile>& files,
                                  const std::string& tracker) {
    // Pieces run over all files joined end to end: files of 10000 and 20000 bytes make pieces of
    // 16384 and 13616 bytes, and 40 bytes of hashes.
    constexpr int pieceLength = 16 * 1024;
    std::string all;
    lt::entry::list_type list;
    for (size_t i = 0; i < files.size(); ++i) {
        all += content(i, files[i].size);
        lt::entry f;
        f["length"] = files[i].size;
        lt::entry::list_type path;
        for (const auto& part : files[i].path) path.emplace_back(part);
        f["path"] = path;
        list.push_back(f);
    }
    std::string pieces;
    for (size_t off = 0; off < all.size(); off += pieceLength) {
        const size_t n = std::min<size_t>(pieceLength, all.size() - off);
        const lt::sha1_hash h = lt::hasher(all.data() + off, static_cast<int>(n)).final();
        pieces.append(h.data(), h.size());
    }
    lt::entry torrent;
    lt::entry& info = torrent["info"];
    info["name"] = name;
    info["piece length"] = pieceLength;
    info["pieces"] = pieces;
    info["files"] = list;
    // The tracker goes only in the top-level announce key.
    if (!tracker.empty()) torrent["announce"] = tracker;
    std::string metainfo;
    lt::bencode(std::back_inserter(metainfo), torrent);
    return d_->seed(d_->nextFolder(), name, std::move(metainfo), tracker, true);
}

void Seeder::limitUpload(const SeededTorrent& t, int bytesPerSecond) {
    std::lock_guard lock(d_->mutex);
    for (const auto& h : d_->handles) {
        // Applies the limit to every handle whose v1 hash text equals the torrent's.
        if (hex(h.info_hashes().v1) == t.infoHash) h.set_upload_limit(bytesPerSecond);
    }
}

int64_t Seeder::uploaded() const {
    std::lock_guard lock(d_->mutex);
    int64_t total = 0;
    // Sums the all-time upload over every torrent this seeder holds.
    for (const auto& h : d_->handles) total += h.status().all_time_upload;
    return total;
}

int64_t Seeder::accepted() const {
    // The counter's index is looked up once; each call then asks for fresh statistics and waits up
    // to 10 seconds for them, dropping other alerts popped meanwhile.
    static const int counter = lt::find_metric_idx("net.on_accept_counter");
    d_->session->post_session_stats();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        d_->session->wait_for_alert(std::chrono::milliseconds(200));
        std::vector<lt::alert*> alerts;
        d_->session->pop_alerts(&alerts);
        for (lt::alert* a : alerts) {
            if (auto* st = lt::alert_cast<lt::session_stats_alert>(a))
                return st->counters()[counter];
        }
    }
    throw std::runtime_error("seeder: no session statistics");
}

int Seeder::port() const {
    // The session's listen port, which localSettings binds on 127.0.0.1.
    return d_->session->listen_port();
}

fs::path Seeder::folder() const {
    return d_->root;
}

}  // namespace fixtures
