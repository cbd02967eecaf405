// The libtorrent session behind BtBackend: its alert thread, the shared metadata fetches, the
// metadata cache, and the torrents of transfers, which it keeps informed from its alerts so
// that nobody waits for libtorrent to read a status or save resume data.
#pragma once

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert.hpp>
#include <libtorrent/info_hash.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_status.hpp>

#include <atomic>
#include <chrono>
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
#include <vector>

#include "bt/BtBackend.h"

namespace dlengine::bt {

// What the session tells the owner of a torrent, on its alert thread and with none of the
// session's locks held.
class TorrentWatch {
public:
    // The torrent is in the session, or error says why not. False: the owner no longer wants
    // it, and the session takes it out again.
    virtual bool added(const lt::torrent_handle& handle, const std::string& error) = 0;
    virtual void changed(const lt::torrent_status& status) = 0;
    // Bencoded resume data; empty when libtorrent gave none.
    virtual void resumeData(std::string data) = 0;

protected:
    ~TorrentWatch() = default;
};

class BtSession {
public:
    explicit BtSession(const BtOptions& options);
    ~BtSession();
    BtSession(const BtSession&) = delete;
    BtSession& operator=(const BtSession&) = delete;

    void setListenPort(int port);
    int listenPort() const;
    void setProxy(const model::ProxyConfig& proxy);

    // source with its metadata: from source itself, a torrent of this session, the cache, or a
    // fetch from peers that concurrent callers for one hash share. The result is cached.
    // Throws EngineError when no metadata came in time. added: the trackers that a private
    // torrent drops once its metadata says so (TorrentSource::fromRequest).
    lt::add_torrent_params withMetadata(lt::add_torrent_params source,
                                        const std::vector<std::string>& added = {});
    // What withMetadata gave for this hex info hash, if still cached.
    std::optional<lt::add_torrent_params> cached(const std::string& hash);

    // Adds a transfer's torrent without waiting; owner hears of it through its watch. A second
    // torrent of one hash is an error. Fresh: nothing of the torrent is on disk yet, so the
    // torrent of a metadata fetch of the hash may become the transfer's own, with its peers.
    void add(lt::add_torrent_params params, std::weak_ptr<TorrentWatch> owner, bool fresh);
    // Asks for resume data, which comes to the owner's watch; false when the torrent is gone.
    static bool requestResumeData(const lt::torrent_handle& handle, lt::resume_data_flags_t flags);
    // Takes the torrent out of the session; with files, waits until they are deleted.
    void remove(const lt::torrent_handle& handle, bool withFiles);
    // Ends every metadata fetch and wait with an error; later fetches fail at once.
    void cancel();

private:
    struct Fetch;
    struct Waiter;
    struct AddTicket {
        std::weak_ptr<TorrentWatch> owner;
    };
    // A fetch's torrent that has its metadata, kept a while with its peers for the task that
    // usually follows, so that the task does not connect afresh.
    struct Standby {
        std::string hash;
        lt::torrent_handle handle;
        std::chrono::steady_clock::time_point until;
    };
    // A kept torrent that becomes a transfer's once its files are placed and chosen.
    struct Adoption {
        lt::add_torrent_params params;  // for a torrent of its own if the kept one cannot serve
        std::chrono::steady_clock::time_point until;
        bool failed = false;
    };
    void alertLoop();
    void onAlert(lt::alert* a);
    void onAdded(const lt::add_torrent_alert& a);
    // Logs a tracker's failure when it differs from the last one logged for that tracker and
    // torrent: a dead tracker fails again at every announce.
    void onTrackerError(const lt::tracker_error_alert& a);
    // Hands a torrent (or why there is none) to the owner of ticket.
    void deliver(const AddTicket* ticket, const lt::torrent_handle& handle,
                 const lt::error_code& error);
    void addFresh(lt::add_torrent_params params);
    void keepForTask(const std::string& hash, const lt::torrent_handle& handle);  // mutex_ held
    lt::torrent_handle takeStandby(const std::string& hash);                      // mutex_ held
    void sweepKeptTorrents();  // ends kept torrents and takeovers past their time
    bool beginAdoption(const lt::torrent_handle& handle, const lt::add_torrent_params& params);
    void adoptionFailed(const lt::torrent_handle& handle);
    void finishAdoption(const lt::torrent_handle& handle);
    std::shared_ptr<TorrentWatch> watchOf(const lt::torrent_handle& handle);
    void onMetadata(const lt::torrent_handle& handle);
    // A copy of the metadata of a torrent of this session, or null.
    std::shared_ptr<lt::torrent_info> heldMetadata(const lt::info_hash_t& hashes);
    void finishDelete(const lt::info_hash_t& hash);
    void removeQuietly(const lt::torrent_handle& handle, lt::remove_flags_t flags = {});
    void remember(const std::string& hash, const lt::add_torrent_params& params);  // mutex_ held
    std::string listenInterfaces(int port) const;

    const BtOptions options_;
    lt::session session_;
    std::filesystem::path scratch_;  // save path of metadata fetches, which write nothing

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::shared_ptr<Fetch>> fetches_;             // by hex info hash
    std::deque<std::pair<std::string, lt::add_torrent_params>> cache_;  // newest first
    std::unordered_map<lt::info_hash_t, std::shared_ptr<Waiter>> deleteWaiters_;
    std::deque<Standby> standby_;  // newest first
    std::unordered_map<lt::torrent_handle, Adoption> adopting_;

    std::mutex watchMutex_;
    std::map<const AddTicket*, std::unique_ptr<AddTicket>> adding_;
    std::unordered_map<lt::torrent_handle, std::weak_ptr<TorrentWatch>> watches_;

    // Alert thread only: by info hash and tracker, the last failure logged.
    std::map<std::pair<std::string, std::string>, std::string> trackerErrors_;

    bool cancelled_ = false;  // mutex_
    std::atomic<bool> stopping_{false};
    std::thread alerts_;
};

}  // namespace dlengine::bt
