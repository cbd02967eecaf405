#include "bt/BtSession.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/announce_entry.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <set>

#include "EngineError.h"
#include "bt/PeerKeeper.h"
#include "bt/TorrentSource.h"
#include "util/Log.h"

namespace dlengine::bt {

namespace fs = std::filesystem;

namespace {

constexpr size_t kCacheSize = 32;
constexpr size_t kMaxFetches = 8;
constexpr const char* kStopped = "the BitTorrent session has stopped";
constexpr std::chrono::seconds kDeleteLimit{30};
// A fetched torrent waits this long with its peers for the task made from it (the user may be
// choosing files meanwhile), and only so many wait at once.
constexpr std::chrono::seconds kStandbyTime{60};
constexpr size_t kMaxStandby = 8;
// Placing and choosing a kept torrent's files takes the disk thread milliseconds.
constexpr std::chrono::seconds kAdoptionLimit{10};
// The configured proxy carries trackers and peers as it carries HTTP. The system's proxy has no
// BitTorrent form, so that choice stays direct here.
void applyProxy(lt::settings_pack& s, const model::ProxyConfig& proxy) {
    using sp = lt::settings_pack;
    int type = sp::none;
    std::string host;
    int port = 0;
    if (proxy.enable && !proxy.system && !proxy.host.empty()) {
        std::string scheme = proxy.scheme;
        std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const bool login = !proxy.usr.empty();
        if (scheme.starts_with("socks5")) {
            type = login ? sp::socks5_pw : sp::socks5;
        } else if (scheme.starts_with("socks4")) {
            type = sp::socks4;
        } else {
            type = login ? sp::http_pw : sp::http;
        }
        host = proxy.host;
        port = 1080;  // libcurl's default, so that both protocols reach the same proxy
        const auto colon = host.rfind(':');
        if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
            port = std::atoi(host.c_str() + colon + 1);
            host.erase(colon);
        }
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
    }
    s.set_int(sp::proxy_type, type);
    s.set_str(sp::proxy_hostname, host);
    s.set_int(sp::proxy_port, port);
    s.set_str(sp::proxy_username, proxy.usr);
    s.set_str(sp::proxy_password, proxy.pwd);
    s.set_bool(sp::proxy_hostnames, true);
    s.set_bool(sp::proxy_peer_connections, true);
    s.set_bool(sp::proxy_tracker_connections, true);
}

// How often the torrents' status is taken: the task list shows nothing fresher.
constexpr std::chrono::milliseconds kStatusPeriod{500};

lt::settings_pack settingsFor(const BtOptions& options, const std::string& interfaces) {
    lt::settings_pack s;
    s.set_str(lt::settings_pack::listen_interfaces, interfaces);
    s.set_bool(lt::settings_pack::enable_dht, options.discovery);
    s.set_bool(lt::settings_pack::enable_lsd, options.discovery);
    s.set_bool(lt::settings_pack::enable_upnp, options.discovery);
    s.set_bool(lt::settings_pack::enable_natpmp, options.discovery);
    s.set_int(lt::settings_pack::alert_mask,
              lt::alert_category::status | lt::alert_category::error | lt::alert_category::storage);
    // On loopback every peer has one address: kept apart by port, or the last one listed (a
    // client that has gone, say) stands for all of them.
    s.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, options.loopbackOnly);
    // A paused task drops its peers; continuing must not wait the default minute to reconnect.
    s.set_int(lt::settings_pack::min_reconnect_time, 3);
    // Shutting down must not wait long for trackers that are gone.
    s.set_int(lt::settings_pack::stop_tracker_timeout, 2);
    applyProxy(s, options.proxy);
    return s;
}

std::string interfacesFor(bool loopbackOnly, int port) {
    const std::string p = std::to_string(port);
    return loopbackOnly ? "127.0.0.1:" + p : "0.0.0.0:" + p + ",[::]:" + p;
}

}  // namespace

struct BtSession::Fetch {
    lt::torrent_handle handle;
    lt::add_torrent_params params;
    std::vector<std::string> added;  // trackers it drops if the torrent is private
    std::chrono::steady_clock::time_point deadline;
    bool done = false;
    std::string error;
};

struct BtSession::Waiter {
    bool done = false;
    std::string data;
    std::string error;
};

BtSession::BtSession(const BtOptions& options)
    : options_(options),
      session_(settingsFor(options, interfacesFor(options.loopbackOnly, options.listenPort))),
      scratch_(fs::temp_directory_path() /
               ("dlengine-metadata-" + std::to_string(std::random_device{}()))),
      alerts_([this] { alertLoop(); }) {}

BtSession::~BtSession() {
    stopping_ = true;
    alerts_.join();
    cancel();
    std::error_code ec;
    fs::remove_all(scratch_, ec);
}

void BtSession::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    for (auto& [hash, fetch] : fetches_) {
        fetch->done = true;
        fetch->error = kStopped;
    }
    for (auto& [hash, waiter] : deleteWaiters_) waiter->done = true;
    changed_.notify_all();
}

void BtSession::removeQuietly(const lt::torrent_handle& handle, lt::remove_flags_t flags) {
    try {
        session_.remove_torrent(handle, flags);
    } catch (const std::exception&) {
        // It has left the session already.
    }
}

void BtSession::setListenPort(int port) {
    lt::settings_pack s;
    s.set_str(lt::settings_pack::listen_interfaces, interfacesFor(options_.loopbackOnly, port));
    session_.apply_settings(std::move(s));
}

void BtSession::setProxy(const model::ProxyConfig& proxy) {
    lt::settings_pack s;
    applyProxy(s, proxy);
    session_.apply_settings(std::move(s));
}

int BtSession::listenPort() const {
    return session_.listen_port();
}

lt::add_torrent_params BtSession::withMetadata(lt::add_torrent_params source,
                                               const std::vector<std::string>& added) {
    const std::string hash =
        TorrentSource::hashHex(source.ti ? source.ti->info_hashes() : source.info_hashes);
    std::unique_lock lock(mutex_);
    if (source.ti) {
        TorrentSource::dropIfPrivate(source, added);
        remember(hash, source);
        return source;
    }
    if (cancelled_) throw EngineError(kStopped);
    for (const auto& [key, params] : cache_) {
        if (key == hash) {
            lt::add_torrent_params out = std::move(source);
            out.ti = params.ti;
            TorrentSource::dropIfPrivate(out, added);
            return out;
        }
    }
    // A task of this hash already holds the metadata.
    if (auto ti = heldMetadata(source.info_hashes)) {
        source.ti = std::move(ti);
        TorrentSource::dropIfPrivate(source, added);
        remember(hash, source);
        return source;
    }
    const auto deadline = std::chrono::steady_clock::now() + options_.metadataTimeout;
    auto it = fetches_.find(hash);
    if (it == fetches_.end()) {
        // Each lookup is a torrent of its own in the session: only so many at once, the
        // others wait for a place within their own time.
        changed_.wait_until(lock, deadline, [&] {
            return cancelled_ || fetches_.contains(hash) || fetches_.size() < kMaxFetches;
        });
        if (cancelled_) throw EngineError(kStopped);
        it = fetches_.find(hash);
    }
    if (it == fetches_.end()) {
        if (fetches_.size() >= kMaxFetches) {
            throw EngineError("no metadata for torrent " + hash + ": too many lookups at once");
        }
        auto fetch = std::make_shared<Fetch>();
        fetch->params = source;
        fetch->added = added;
        fetch->deadline = deadline;
        lt::add_torrent_params p = source;
        p.save_path = scratch_.string();
        // Peers send metadata in upload mode, but no piece is requested or written. In share
        // mode the torrent does not tell its peers it wants nothing, so seeds keep it; its
        // task may take it over with those peers, and needs status updates then, which
        // cannot be asked for once the torrent is in the session.
        using namespace lt::torrent_flags;
        p.flags = upload_mode | share_mode | update_subscribe | apply_ip_filter;
        p.extensions.push_back(PeerKeeper::extension());
        lt::error_code ec;
        fetch->handle = session_.add_torrent(std::move(p), ec);
        if (ec) throw EngineError("cannot look up torrent " + hash + ": " + ec.message());
        it = fetches_.emplace(hash, std::move(fetch)).first;
    }
    const std::shared_ptr<Fetch> fetch = it->second;
    changed_.wait_until(lock, fetch->deadline, [&] { return fetch->done; });
    if (!fetch->done) {
        fetch->done = true;
        fetch->error = "no metadata for torrent " + hash + " within " +
                       std::to_string(options_.metadataTimeout.count()) +
                       " seconds: no peer sent it";
        removeQuietly(fetch->handle);
        fetches_.erase(hash);
        changed_.notify_all();
    }
    if (!fetch->error.empty()) throw EngineError(fetch->error);
    lt::add_torrent_params out = std::move(source);
    out.ti = fetch->params.ti;
    TorrentSource::dropIfPrivate(out, added);
    return out;
}

std::shared_ptr<lt::torrent_info> BtSession::heldMetadata(const lt::info_hash_t& hashes) {
    try {
        const lt::torrent_handle h = session_.find_torrent(hashes.get_best());
        if (!h.is_valid()) return nullptr;
        const auto ti = h.torrent_file();
        return ti ? std::make_shared<lt::torrent_info>(*ti) : nullptr;
    } catch (const std::exception&) {
        return nullptr;  // it left the session meanwhile
    }
}

std::optional<lt::add_torrent_params> BtSession::cached(const std::string& hash) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, params] : cache_) {
        if (key == hash) return params;
    }
    return std::nullopt;
}

void BtSession::remember(const std::string& hash, const lt::add_torrent_params& params) {
    std::erase_if(cache_, [&](const auto& entry) { return entry.first == hash; });
    cache_.emplace_front(hash, params);
    if (cache_.size() > kCacheSize) cache_.pop_back();
}

void BtSession::add(lt::add_torrent_params params, std::weak_ptr<TorrentWatch> owner, bool fresh) {
    const std::string hash = TorrentSource::hashHex(params.ti->info_hashes());
    lt::torrent_handle kept;
    {
        std::lock_guard lock(mutex_);
        // A metadata fetch of this hash would clash with the task's torrent; the task has what
        // the fetch waits for, so it ends here.
        if (const auto it = fetches_.find(hash); it != fetches_.end()) {
            it->second->params.ti = params.ti;
            it->second->done = true;
            removeQuietly(it->second->handle);
            fetches_.erase(it);
            changed_.notify_all();
        }
        kept = takeStandby(hash);
    }
    params.flags |= lt::torrent_flags::duplicate_is_error;
    {
        std::lock_guard lock(watchMutex_);
        auto ticket = std::make_unique<AddTicket>(AddTicket{std::move(owner)});
        params.userdata = lt::client_data_t(ticket.get());
        adding_.emplace(ticket.get(), std::move(ticket));
    }
    if (kept.is_valid()) {
        // The fetch reached its peers by the v1 hash; a torrent with v2 hashes would ask them
        // for piece hashes on those connections, which peers refuse as invalid. A torrent of
        // its own connects by the v2 hash.
        if (fresh && !params.ti->info_hashes().has_v2() && beginAdoption(kept, params)) return;
        removeQuietly(kept);
    }
    addFresh(std::move(params));
}

void BtSession::addFresh(lt::add_torrent_params params) {
    // The session renames files in its torrent_info; the cached one must keep the names.
    params.ti = std::make_shared<lt::torrent_info>(*params.ti);
    session_.async_add_torrent(std::move(params));
}

void BtSession::keepForTask(const std::string& hash, const lt::torrent_handle& handle) {
    standby_.push_front({hash, handle, std::chrono::steady_clock::now() + kStandbyTime});
    if (standby_.size() > kMaxStandby) {
        removeQuietly(standby_.back().handle);
        standby_.pop_back();
    }
}

lt::torrent_handle BtSession::takeStandby(const std::string& hash) {
    const auto it = std::find_if(standby_.begin(), standby_.end(),
                                 [&](const Standby& s) { return s.hash == hash; });
    if (it == standby_.end()) return {};
    lt::torrent_handle handle = it->handle;
    standby_.erase(it);
    return handle;
}

void BtSession::sweepKeptTorrents() {
    std::vector<lt::torrent_handle> overdue;
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        while (!standby_.empty() && standby_.back().until <= now) {
            removeQuietly(standby_.back().handle);
            standby_.pop_back();
        }
        for (auto& [handle, adoption] : adopting_) {
            if (adoption.until > now) continue;
            adoption.failed = true;
            overdue.push_back(handle);
        }
    }
    // Its last alert went missing (a full alert queue drops it): a torrent of its own instead.
    for (const lt::torrent_handle& handle : overdue) finishAdoption(handle);
}

// Only calls that do not wait for libtorrent: the caller may hold its registry's lock. The
// steps run in this order on the disk thread; the last one's alert finishes the adoption.
bool BtSession::beginAdoption(const lt::torrent_handle& handle,
                              const lt::add_torrent_params& params) {
    {
        std::lock_guard lock(mutex_);
        adopting_[handle] = Adoption{params, std::chrono::steady_clock::now() + kAdoptionLimit};
    }
    try {
        // The fetch wrote nothing: this only sets where the files go.
        handle.move_storage(params.save_path, lt::move_flags_t::dont_replace);
        const lt::file_storage& files = params.ti->files();
        for (const auto& [index, name] : params.renamed_files) {
            if (files.file_path(index) != name) handle.rename_file(index, name);
        }
        handle.prioritize_files(params.file_priorities);
        return true;
    } catch (const std::exception&) {
        std::lock_guard lock(mutex_);
        adopting_.erase(handle);
        return false;  // it has left the session
    }
}

void BtSession::adoptionFailed(const lt::torrent_handle& handle) {
    std::lock_guard lock(mutex_);
    if (const auto it = adopting_.find(handle); it != adopting_.end()) it->second.failed = true;
}

void BtSession::finishAdoption(const lt::torrent_handle& handle) {
    Adoption adoption;
    {
        std::lock_guard lock(mutex_);
        const auto it = adopting_.find(handle);
        if (it == adopting_.end()) return;
        adoption = std::move(it->second);
        adopting_.erase(it);
    }
    bool kept = !adoption.failed;
    try {
        // Without peers left, a torrent of its own does better: it asks the tracker at once.
        kept = kept && handle.status({}).num_connections > 0;
        if (kept) {
            std::set<std::string> known;
            for (const lt::announce_entry& t : handle.trackers()) known.insert(t.url);
            const auto& params = adoption.params;
            for (size_t i = 0; i < params.trackers.size(); ++i) {
                if (known.contains(params.trackers[i])) continue;
                lt::announce_entry added(params.trackers[i]);
                if (i < params.tracker_tiers.size())
                    added.tier = static_cast<std::uint8_t>(params.tracker_tiers[i]);
                handle.add_tracker(added);
            }
            using namespace lt::torrent_flags;
            // As a torrent of its own would have them; pausing is the owner's, who knows
            // whether it still wants that.
            const lt::torrent_flags_t live = apply_ip_filter | sequential_download | super_seeding;
            handle.set_flags(adoption.params.flags & live, live);
            handle.unset_flags(upload_mode | share_mode);
        }
    } catch (const std::exception&) {
        kept = false;  // it has left the session
    }
    if (!kept) {
        removeQuietly(handle);
        addFresh(std::move(adoption.params));
        return;
    }
    deliver(adoption.params.userdata.get<AddTicket>(), handle, {});
}

bool BtSession::requestResumeData(const lt::torrent_handle& handle, lt::resume_data_flags_t flags) {
    try {
        handle.save_resume_data(flags);
        return true;
    } catch (const std::exception&) {
        return false;  // not (or no longer) in the session: no alert will come
    }
}

void BtSession::remove(const lt::torrent_handle& handle, bool withFiles) {
    {
        std::lock_guard lock(watchMutex_);
        watches_.erase(handle);
    }
    lt::info_hash_t hash;
    try {
        hash = handle.info_hashes();
    } catch (const std::exception&) {
        return;  // not (or no longer) in the session
    }
    if (!withFiles) {
        removeQuietly(handle);
        return;
    }
    std::unique_lock lock(mutex_);
    std::shared_ptr<Waiter>& slot = deleteWaiters_[hash];
    if (!slot) {
        slot = std::make_shared<Waiter>();
        removeQuietly(handle, lt::session::delete_files);
    }
    const std::shared_ptr<Waiter> waiter = slot;
    if (!changed_.wait_for(lock, kDeleteLimit, [&] { return waiter->done; }) &&
        deleteWaiters_[hash] == waiter) {
        deleteWaiters_.erase(hash);
    }
}

void BtSession::finishDelete(const lt::info_hash_t& hash) {
    std::lock_guard lock(mutex_);
    const auto it = deleteWaiters_.find(hash);
    if (it == deleteWaiters_.end()) return;
    it->second->done = true;
    deleteWaiters_.erase(it);
    changed_.notify_all();
}

std::shared_ptr<TorrentWatch> BtSession::watchOf(const lt::torrent_handle& handle) {
    std::lock_guard lock(watchMutex_);
    const auto it = watches_.find(handle);
    return it == watches_.end() ? nullptr : it->second.lock();
}

void BtSession::onAdded(const lt::add_torrent_alert& a) {
    deliver(a.params.userdata.get<AddTicket>(), a.handle, a.error);
}

void BtSession::deliver(const AddTicket* ticket, const lt::torrent_handle& handle,
                        const lt::error_code& error) {
    std::shared_ptr<TorrentWatch> owner;
    {
        std::lock_guard lock(watchMutex_);
        const auto it = adding_.find(ticket);
        if (it == adding_.end()) return;  // a metadata fetch
        owner = it->second->owner.lock();
        // On a clash the handle is the other torrent's: it stays theirs.
        if (!error) watches_[handle] = it->second->owner;
        adding_.erase(it);
    }
    const bool wanted = owner && owner->added(handle, error ? error.message() : std::string());
    if (!wanted && !error) {
        {
            std::lock_guard lock(watchMutex_);
            watches_.erase(handle);
        }
        removeQuietly(handle);  // its transfer went while it was being added
    }
}

void BtSession::onMetadata(const lt::torrent_handle& handle) {
    std::lock_guard lock(mutex_);
    for (auto it = fetches_.begin(); it != fetches_.end(); ++it) {
        const std::shared_ptr<Fetch> fetch = it->second;
        if (fetch->handle != handle) continue;
        std::shared_ptr<const lt::torrent_info> ti;
        try {
            ti = handle.torrent_file();
        } catch (const std::exception&) {
            return;  // removed meanwhile; the fetch runs into its deadline
        }
        if (!ti) return;
        fetch->params.ti = std::make_shared<lt::torrent_info>(*ti);
        if (TorrentSource::dropIfPrivate(fetch->params, fetch->added)) {
            // Private: from now on it announces to the link's own trackers only.
            std::vector<lt::announce_entry> own;
            for (size_t i = 0; i < fetch->params.trackers.size(); ++i) {
                own.emplace_back(fetch->params.trackers[i]);
                if (i < fetch->params.tracker_tiers.size())
                    own.back().tier = static_cast<std::uint8_t>(fetch->params.tracker_tiers[i]);
            }
            handle.replace_trackers(own);
        }
        fetch->done = true;
        keepForTask(it->first, handle);
        remember(it->first, fetch->params);
        fetches_.erase(it);
        changed_.notify_all();
        return;
    }
}

void BtSession::onTrackerError(const lt::tracker_error_alert& a) {
    // A private tracker's key is in its announce URL's path or query: only its host is named.
    const std::string tracker = log::siteOf(a.tracker_url());
    std::string why = a.error.message();
    if (const char* reason = a.failure_reason(); reason != nullptr && *reason != '\0') {
        why += std::string(" (") + reason + ")";
    }
    const std::string hash = TorrentSource::hashHex(a.handle.info_hashes());
    std::string& last = trackerErrors_[{hash, tracker}];
    if (last == why) return;
    last = why;
    log::warning("tracker " + tracker + " failed for torrent " + hash + ": " + why);
}

void BtSession::alertLoop() {
    std::vector<lt::alert*> alerts;
    auto lastStatus = std::chrono::steady_clock::now();
    while (!stopping_) {
        try {
            if (const auto now = std::chrono::steady_clock::now();
                now - lastStatus >= kStatusPeriod) {
                lastStatus = now;
                session_.post_torrent_updates(lt::status_flags_t{});
                sweepKeptTorrents();
            }
        } catch (...) {
            // Nothing may end this thread; the next period tries again.
        }
        if (!session_.wait_for_alert(kStatusPeriod / 2)) continue;
        session_.pop_alerts(&alerts);
        for (lt::alert* a : alerts) {
            try {
                onAlert(a);
            } catch (...) {
                // An alert about a torrent that has left the session meanwhile, or one that
                // cannot be handled: the others still are.
            }
        }
    }
}

void BtSession::onAlert(lt::alert* a) {
    if (auto* added = lt::alert_cast<lt::add_torrent_alert>(a)) {
        onAdded(*added);
    } else if (auto* updates = lt::alert_cast<lt::state_update_alert>(a)) {
        for (const lt::torrent_status& st : updates->status) {
            if (auto watch = watchOf(st.handle)) watch->changed(st);
        }
    } else if (lt::alert_cast<lt::torrent_finished_alert>(a)) {
        // Its owner hears of the end now, not at the next period.
        session_.post_torrent_updates(lt::status_flags_t{});
    } else if (auto* m = lt::alert_cast<lt::metadata_received_alert>(a)) {
        onMetadata(m->handle);
    } else if (auto* r = lt::alert_cast<lt::save_resume_data_alert>(a)) {
        if (auto watch = watchOf(r->handle)) {
            const std::vector<char> buf = lt::write_resume_data_buf(r->params);
            watch->resumeData(std::string(buf.begin(), buf.end()));
        }
    } else if (auto* rf = lt::alert_cast<lt::save_resume_data_failed_alert>(a)) {
        if (auto watch = watchOf(rf->handle)) watch->resumeData({});
    } else if (auto* fp = lt::alert_cast<lt::file_prio_alert>(a)) {
        finishAdoption(fp->handle);
    } else if (auto* mf = lt::alert_cast<lt::storage_moved_failed_alert>(a)) {
        adoptionFailed(mf->handle);
    } else if (auto* rn = lt::alert_cast<lt::file_rename_failed_alert>(a)) {
        adoptionFailed(rn->handle);
    } else if (auto* fe = lt::alert_cast<lt::file_error_alert>(a)) {
        adoptionFailed(fe->handle);
        finishAdoption(fe->handle);  // no priority update follows a disk error
    } else if (auto* te = lt::alert_cast<lt::tracker_error_alert>(a)) {
        onTrackerError(*te);
    } else if (auto* d = lt::alert_cast<lt::torrent_deleted_alert>(a)) {
        finishDelete(d->info_hashes);
    } else if (auto* df = lt::alert_cast<lt::torrent_delete_failed_alert>(a)) {
        finishDelete(df->info_hashes);
    }
}

}  // namespace dlengine::bt
