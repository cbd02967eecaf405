// The libtorrent session behind BtBackend: its alert thread, the shared metadata fetches, the
// metadata cache and the calls that wait for an alert (resume data, file deletion).
#pragma once

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/info_hash.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "bt/BtBackend.h"

namespace dlengine::bt {

class BtSession {
public:
    explicit BtSession(const BtOptions& options);
    ~BtSession();
    BtSession(const BtSession&) = delete;
    BtSession& operator=(const BtSession&) = delete;

    void setListenPort(int port);
    int listenPort() const;

    // source with its metadata: from source itself, a torrent of this session, the cache, or a
    // fetch from peers that concurrent callers for one hash share. The result is cached.
    // Throws EngineError when no metadata came in time.
    lt::add_torrent_params withMetadata(lt::add_torrent_params source);
    // What withMetadata gave for this hex info hash, if still cached.
    std::optional<lt::add_torrent_params> cached(const std::string& hash);

    // Adds a transfer's torrent; a second torrent of one hash is an error.
    lt::torrent_handle add(lt::add_torrent_params params);
    // Bencoded resume data with the info dictionary; empty when libtorrent gave none.
    std::string resumeData(const lt::torrent_handle& handle);
    // Takes the torrent out of the session; with files, waits until they are deleted.
    void remove(const lt::torrent_handle& handle, bool withFiles);

private:
    struct Fetch;
    struct Waiter;

    void alertLoop();
    void onAlert(lt::alert* a);
    // A copy of the metadata of a torrent of this session, or null.
    std::shared_ptr<lt::torrent_info> heldMetadata(const lt::info_hash_t& hashes);
    void onMetadata(const lt::torrent_handle& handle);
    void finish(std::unordered_map<lt::info_hash_t, std::shared_ptr<Waiter>>& waiters,
                const lt::info_hash_t& hash, std::string data, std::string error);
    std::string await(std::unordered_map<lt::info_hash_t, std::shared_ptr<Waiter>>& waiters,
                      const lt::info_hash_t& hash, std::chrono::seconds limit,
                      const std::function<void()>& request);
    void remember(const std::string& hash, const lt::add_torrent_params& params);  // mutex_ held
    std::string listenInterfaces(int port) const;

    const BtOptions options_;
    lt::session session_;
    std::filesystem::path scratch_;  // save path of metadata fetches, which write nothing

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::shared_ptr<Fetch>> fetches_;             // by hex info hash
    std::deque<std::pair<std::string, lt::add_torrent_params>> cache_;  // newest first
    std::unordered_map<lt::info_hash_t, std::shared_ptr<Waiter>> resumeWaiters_;
    std::unordered_map<lt::info_hash_t, std::shared_ptr<Waiter>> deleteWaiters_;

    std::atomic<bool> stopping_{false};
    std::thread alerts_;
};

}  // namespace dlengine::bt
