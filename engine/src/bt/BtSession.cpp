#include "bt/BtSession.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <random>

#include "EngineError.h"
#include "bt/TorrentSource.h"

namespace dlengine::bt {

namespace fs = std::filesystem;

namespace {

constexpr size_t kCacheSize = 32;
constexpr std::chrono::seconds kResumeDataLimit{15};
constexpr std::chrono::seconds kDeleteLimit{30};

lt::settings_pack settingsFor(const BtOptions& options, const std::string& interfaces) {
    lt::settings_pack s;
    s.set_str(lt::settings_pack::listen_interfaces, interfaces);
    s.set_bool(lt::settings_pack::enable_dht, options.discovery);
    s.set_bool(lt::settings_pack::enable_lsd, options.discovery);
    s.set_bool(lt::settings_pack::enable_upnp, options.discovery);
    s.set_bool(lt::settings_pack::enable_natpmp, options.discovery);
    s.set_int(lt::settings_pack::alert_mask,
              lt::alert_category::status | lt::alert_category::error | lt::alert_category::storage);
    // A paused task drops its peers; continuing must not wait the default minute to reconnect.
    s.set_int(lt::settings_pack::min_reconnect_time, 3);
    // Shutting down must not wait long for trackers that are gone.
    s.set_int(lt::settings_pack::stop_tracker_timeout, 2);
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
    std::lock_guard lock(mutex_);
    for (auto& [hash, fetch] : fetches_) {
        fetch->done = true;
        fetch->error = "the BitTorrent session has stopped";
    }
    for (auto* waiters : {&resumeWaiters_, &deleteWaiters_}) {
        for (auto& [hash, waiter] : *waiters) waiter->done = true;
    }
    changed_.notify_all();
    std::error_code ec;
    fs::remove_all(scratch_, ec);
}

void BtSession::setListenPort(int port) {
    lt::settings_pack s;
    s.set_str(lt::settings_pack::listen_interfaces, interfacesFor(options_.loopbackOnly, port));
    session_.apply_settings(std::move(s));
}

int BtSession::listenPort() const {
    return session_.listen_port();
}

lt::add_torrent_params BtSession::withMetadata(lt::add_torrent_params source) {
    const std::string hash =
        TorrentSource::hashHex(source.ti ? source.ti->info_hashes() : source.info_hashes);
    std::unique_lock lock(mutex_);
    if (source.ti) {
        remember(hash, source);
        return source;
    }
    for (const auto& [key, params] : cache_) {
        if (key == hash) {
            lt::add_torrent_params out = std::move(source);
            out.ti = params.ti;
            return out;
        }
    }
    // A task of this hash already holds the metadata.
    if (auto ti = heldMetadata(source.info_hashes)) {
        source.ti = std::move(ti);
        remember(hash, source);
        return source;
    }
    std::shared_ptr<Fetch>& slot = fetches_[hash];
    if (!slot) {
        auto fetch = std::make_shared<Fetch>();
        fetch->params = source;
        fetch->deadline = std::chrono::steady_clock::now() + options_.metadataTimeout;
        lt::add_torrent_params p = source;
        p.save_path = scratch_.string();
        // Peers send metadata in upload mode, but no piece is requested or written.
        p.flags = lt::torrent_flags::upload_mode | lt::torrent_flags::default_dont_download;
        lt::error_code ec;
        fetch->handle = session_.add_torrent(std::move(p), ec);
        if (ec) {
            fetches_.erase(hash);
            throw EngineError("cannot look up torrent " + hash + ": " + ec.message());
        }
        slot = fetch;
    }
    const std::shared_ptr<Fetch> fetch = slot;
    changed_.wait_until(lock, fetch->deadline, [&] { return fetch->done; });
    if (!fetch->done) {
        fetch->done = true;
        fetch->error = "no metadata for torrent " + hash + " within " +
                       std::to_string(options_.metadataTimeout.count()) +
                       " seconds: no peer sent it";
        session_.remove_torrent(fetch->handle);
        fetches_.erase(hash);
        changed_.notify_all();
    }
    if (!fetch->error.empty()) throw EngineError(fetch->error);
    lt::add_torrent_params out = std::move(source);
    out.ti = fetch->params.ti;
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

lt::torrent_handle BtSession::add(lt::add_torrent_params params) {
    const std::string hash = TorrentSource::hashHex(params.ti->info_hashes());
    std::lock_guard lock(mutex_);
    // A metadata fetch of this hash would clash with the task's torrent; the task has what the
    // fetch waits for, so it ends here.
    if (const auto it = fetches_.find(hash); it != fetches_.end()) {
        it->second->params.ti = params.ti;
        it->second->done = true;
        session_.remove_torrent(it->second->handle);
        fetches_.erase(it);
        changed_.notify_all();
    }
    // The session renames files in its torrent_info; the cached one must keep the names.
    params.ti = std::make_shared<lt::torrent_info>(*params.ti);
    params.flags |= lt::torrent_flags::duplicate_is_error;
    lt::error_code ec;
    lt::torrent_handle h = session_.add_torrent(std::move(params), ec);
    if (ec) throw EngineError("cannot start torrent " + hash + ": " + ec.message());
    return h;
}

std::string BtSession::resumeData(const lt::torrent_handle& handle) {
    lt::info_hash_t hash;
    try {
        hash = handle.info_hashes();
    } catch (const std::exception&) {
        return {};  // not (or no longer) in the session
    }
    return await(resumeWaiters_, hash, kResumeDataLimit, [&] {
        handle.save_resume_data(lt::torrent_handle::save_info_dict |
                                lt::torrent_handle::flush_disk_cache);
    });
}

void BtSession::remove(const lt::torrent_handle& handle, bool withFiles) {
    lt::info_hash_t hash;
    try {
        hash = handle.info_hashes();
    } catch (const std::exception&) {
        return;
    }
    if (!withFiles) {
        try {
            session_.remove_torrent(handle);
        } catch (const std::exception&) {
            // Removed already.
        }
        return;
    }
    await(deleteWaiters_, hash, kDeleteLimit,
          [&] { session_.remove_torrent(handle, lt::session::delete_files); });
}

std::string BtSession::await(std::unordered_map<lt::info_hash_t, std::shared_ptr<Waiter>>& waiters,
                             const lt::info_hash_t& hash, std::chrono::seconds limit,
                             const std::function<void()>& request) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<Waiter>& slot = waiters[hash];
    if (!slot) {
        slot = std::make_shared<Waiter>();
        try {
            request();
        } catch (const std::exception&) {
            // The torrent left the session meanwhile: no alert will come.
            waiters.erase(hash);
            return {};
        }
    }
    const std::shared_ptr<Waiter> waiter = slot;
    if (!changed_.wait_for(lock, limit, [&] { return waiter->done; })) {
        if (waiters[hash] == waiter) waiters.erase(hash);
        return {};
    }
    return waiter->data;
}

void BtSession::finish(std::unordered_map<lt::info_hash_t, std::shared_ptr<Waiter>>& waiters,
                       const lt::info_hash_t& hash, std::string data, std::string error) {
    std::lock_guard lock(mutex_);
    const auto it = waiters.find(hash);
    if (it == waiters.end()) return;
    it->second->data = std::move(data);
    it->second->error = std::move(error);
    it->second->done = true;
    waiters.erase(it);
    changed_.notify_all();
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
        fetch->done = true;
        session_.remove_torrent(handle);
        remember(it->first, fetch->params);
        fetches_.erase(it);
        changed_.notify_all();
        return;
    }
}

void BtSession::alertLoop() {
    std::vector<lt::alert*> alerts;
    while (!stopping_) {
        if (!session_.wait_for_alert(std::chrono::milliseconds(250))) continue;
        session_.pop_alerts(&alerts);
        for (lt::alert* a : alerts) {
            try {
                onAlert(a);
            } catch (const std::exception&) {
                // An alert about a torrent that has left the session meanwhile.
            }
        }
    }
}

void BtSession::onAlert(lt::alert* a) {
    if (auto* m = lt::alert_cast<lt::metadata_received_alert>(a)) {
        onMetadata(m->handle);
    } else if (auto* r = lt::alert_cast<lt::save_resume_data_alert>(a)) {
        const std::vector<char> buf = lt::write_resume_data_buf(r->params);
        finish(resumeWaiters_, r->params.info_hashes, std::string(buf.begin(), buf.end()), {});
    } else if (auto* rf = lt::alert_cast<lt::save_resume_data_failed_alert>(a)) {
        finish(resumeWaiters_, rf->handle.info_hashes(), {}, rf->error.message());
    } else if (auto* d = lt::alert_cast<lt::torrent_deleted_alert>(a)) {
        finish(deleteWaiters_, d->info_hashes, "deleted", {});
    } else if (auto* df = lt::alert_cast<lt::torrent_delete_failed_alert>(a)) {
        finish(deleteWaiters_, df->info_hashes, {}, df->error.message());
    }
}

}  // namespace dlengine::bt
