#include "bt/BtTransfer.h"

#include <libtorrent/error_code.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_status.hpp>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "EngineError.h"
#include "bt/BtSession.h"
#include "bt/TorrentLayout.h"
#include "bt/TorrentSource.h"

namespace dlengine::bt {

namespace fs = std::filesystem;

namespace {

// How long a transfer that goes waits for the resume data it asked for.
constexpr std::chrono::seconds kLastStateLimit{2};
// Resume data is asked for this far apart while a torrent changes (and at pause, finish and
// stop): a crash loses at most this much progress, which libtorrent then fetches again. With
// the metadata stored apart a state is a bitfield and a few fields.
constexpr std::chrono::seconds kStatePeriod{30};
// How long a delete with files waits for a torrent still being added: without its handle the
// session cannot tell what the torrent wrote.
constexpr std::chrono::seconds kAddLimit{10};
// Rechecks of one transfer after libtorrent found its v1 and v2 hashes at odds, and how long
// the error may still show after one was asked for.
constexpr int kHashRechecks = 3;
constexpr std::chrono::seconds kRecheckSettle{10};

// Folders left empty under root once the torrent's files are gone, root last.
void removeEmptyFolders(const fs::path& root) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(root, ec))) return;
    std::vector<fs::path> folders;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        return a.native().size() > b.native().size();
    });
    folders.push_back(root);
    for (const fs::path& f : folders) {
        if (fs::is_empty(f, ec)) fs::remove(f, ec);
    }
}

}  // namespace

// Everything the transfer knows comes from the session's alerts: no member waits for
// libtorrent, so the registry may call them under its own lock.
struct BtTransfer::Core final : TorrentWatch, std::enable_shared_from_this<Core> {
    // Weak: the session's alert thread may hold the last reference to a core, and must not end
    // the session it runs in.
    std::weak_ptr<BtSession> session;
    // What the transfer needs of its TransferSpec, for as long as its torrent seeds: the
    // request and the settings (to fetch the metadata again), the selection, the target and
    // onState. The resource is kept as the size of the selection only (selectedSize); the saved
    // state is in the store.
    struct KeptSpec {
        model::Request req;
        std::vector<int64_t> selectFiles;
        fs::path target;
        BackendSettings settings;
        std::function<bool(const std::string&)> onState;
        std::function<bool(const std::string&)> onMetadata;
        bool resumed = false;  // it came with a saved state
        // The stored metadata, until the torrent is in the session: a transfer that has it
        // never asks peers for it, also without a saved state (a crash before the first).
        std::string metadata;
    };
    KeptSpec spec;
    int64_t selectedSize = 0;

    std::mutex mutex;
    std::condition_variable saved;
    std::condition_variable settled;  // an add in flight has ended
    lt::torrent_handle handle;
    std::optional<TorrentLayout> layout;
    std::vector<size_t> selected;  // resource file indexes
    bool running = false;
    bool removed = false;
    bool fetching = false;
    bool adding = false;
    int rechecks = 0;
    // When the last recheck was asked for, while its error still shows.
    std::optional<std::chrono::steady_clock::time_point> rechecking;
    int saving = 0;  // resume data asked for and not yet come and handed on
    std::chrono::steady_clock::time_point lastRequest = std::chrono::steady_clock::now();
    // The store keeps the metadata apart, so that resume data need not carry it.
    bool metadataApart = false;
    std::string error;
    // The newest resume state while the store does not have it; empty when it does (the saved
    // state, or what onState took). Written on the session's alert thread only.
    std::string lastState;
    TransferProgress seen;  // from the torrent's last status
    // The torrent's piece count that seen.downloaded was counted at; -1: not yet counted.
    int countedPieces = -1;

    // Held while new resume data is handed on, so that none is handed on once the transfer is
    // gone.
    std::mutex handing;
    bool gone = false;

    // Whether the target, or a selected file in it, is no longer on disk. Mutex held.
    bool contentMissing() const {
        std::error_code ec;
        if (!fs::exists(spec.target, ec)) return !ec;
        if (!layout || layout->singleFile()) return false;
        const fs::path root = layout->savePath(spec.target);
        const auto files = layout->renamedFiles(spec.target);
        for (const size_t i : selected) {
            const auto it = files.find(layout->torrentIndex(i));
            if (it != files.end() && !fs::exists(root / it->second, ec) && !ec) return true;
        }
        return false;
    }

    // Runs calls on the handle; libtorrent throws when its torrent has left the session, and
    // the transfer then stops with that error instead. False on failure; mutex held.
    template <class Calls>
    bool guarded(Calls&& calls) {
        try {
            calls();
            return true;
        } catch (const std::exception& e) {
            error = std::string("the torrent has left the session: ") + e.what();
            return false;
        }
    }

    void attach(BtSession& to, lt::add_torrent_params params) {
        std::lock_guard lock(mutex);
        if (removed) return;
        layout.emplace(params.ti);
        selected.clear();
        for (const int64_t i : spec.selectFiles) {
            if (i >= 0 && static_cast<size_t>(i) < layout->fileCount() &&
                std::find(selected.begin(), selected.end(), static_cast<size_t>(i)) ==
                    selected.end()) {
                selected.push_back(static_cast<size_t>(i));
            }
        }
        if (spec.selectFiles.empty()) {
            for (size_t i = 0; i < layout->fileCount(); ++i) selected.push_back(i);
        }
        if (selected.empty()) {
            error = "none of the selected files is in the torrent";
            return;
        }
        seen.total = 0;
        for (const size_t i : selected) seen.total += layout->fileSize(i);
        countedPieces = -1;
        params.save_path = layout->savePath(spec.target);
        params.renamed_files = layout->renamedFiles(spec.target);
        params.file_priorities.assign(static_cast<size_t>(params.ti->num_files()),
                                      lt::dont_download);
        for (const size_t i : selected) {
            params.file_priorities[layout->torrentIndex(i)] = lt::default_priority;
        }
        using namespace lt::torrent_flags;
        params.flags &= ~(auto_managed | paused | upload_mode | default_dont_download | seed_mode |
                          share_mode | stop_when_ready);
        if (!running) params.flags |= paused;
        // Nothing of a task that never ran is on disk: no check of existing data is skipped.
        std::error_code ec;
        const bool fresh = !spec.resumed && !fs::exists(spec.target, ec) && !ec;
        adding = true;
        try {
            to.add(std::move(params), weak_from_this(), fresh);
        } catch (const std::exception& e) {
            adding = false;
            error = std::string("cannot start the torrent: ") + e.what();
            settled.notify_all();
        }
    }

    bool added(const lt::torrent_handle& h, const std::string& failure) override {
        {
            std::lock_guard lock(mutex);
            adding = false;
            settled.notify_all();
            if (!failure.empty()) {
                error = "cannot start the torrent: " + failure;
                return false;
            }
            if (removed) return false;  // the transfer went while its torrent was being added
            handle = h;
            countedPieces = -1;
            std::string().swap(spec.metadata);
            // A pause or continue that came while the torrent was being added.
            guarded([&] { running ? handle.resume() : handle.pause(); });
            if (metadataApart || !spec.onMetadata) return true;
        }
        keepMetadataApart(h);
        return true;
    }

    // On the alert thread, with no lock held: the store writes the metadata once.
    void keepMetadataApart(const lt::torrent_handle& h) {
        std::shared_ptr<const lt::torrent_info> ti;
        try {
            ti = h.torrent_file();
        } catch (const std::exception&) {
            return;  // it left the session
        }
        if (!ti) return;
        const auto info = ti->info_section();
        const bool stored = spec.onMetadata(std::string(info.data(), info.size()));
        std::lock_guard lock(mutex);
        metadataApart = stored;
    }

    void changed(const lt::torrent_status& st) override {
        std::vector<lt::file_index_t> indexes;
        TransferProgress p;
        {
            std::lock_guard lock(mutex);
            if (!layout || st.handle != handle || recheckedHashes(st)) return;
            // The files' verified bytes move only with the pieces the torrent has: asking the
            // network thread for them at every status would cost a round trip each time.
            if (st.num_pieces == countedPieces) {
                p.downloaded = seen.downloaded;
            } else {
                for (const size_t i : selected) indexes.push_back(layout->torrentIndex(i));
            }
        }
        if (!indexes.empty()) {
            std::vector<std::int64_t> done;
            try {
                st.handle.file_progress(done, lt::torrent_handle::piece_granularity);
            } catch (const std::exception&) {
                return;  // it left the session; the next status will not come
            }
            for (const lt::file_index_t index : indexes) {
                const auto i = static_cast<size_t>(static_cast<int>(index));
                if (i < done.size()) p.downloaded += done[i];
            }
        }
        // The rate is an average that decays; a paused transfer moves nothing.
        p.speed = (st.flags & lt::torrent_flags::paused) ? 0 : st.download_payload_rate;
        if (st.errc) {
            p.error = "disk error: " + st.errc.message();
            if (const auto ti = st.torrent_file.lock();
                ti && st.error_file >= lt::file_index_t{0}) {
                p.error += " (" + ti->files().file_path(st.error_file) + ")";
            }
        }
        std::lock_guard lock(mutex);
        p.total = seen.total;
        const bool finished =
            st.state == lt::torrent_status::finished || st.state == lt::torrent_status::seeding;
        p.complete = p.error.empty() && finished && p.downloaded == p.total;
        // A restart must find it finished, without checking its files again.
        if (p.complete && !seen.complete) {
            requestState(lt::torrent_handle::flush_disk_cache);
        } else if (!finished && saving == 0 &&
                   std::chrono::steady_clock::now() - lastRequest >= kStatePeriod) {
            // On the status cadence, not the engine's row writes, so no later than it must; a
            // seeding torrent's state waits for its pause or the stop.
            requestState(lt::torrent_handle::only_if_modified);
        }
        seen = p;
        countedPieces = st.num_pieces;
    }

    // On the alert thread. A seeding torrent's state lives in the store, not here as well: it
    // holds the metadata, as large as the session's own.
    void resumeData(std::string data) override {
        if (!data.empty()) {
            {
                // Until the store has it, a row the engine writes meanwhile takes it from here.
                std::lock_guard lock(mutex);
                lastState = std::move(data);
            }
            bool stored = false;
            {
                // Only this thread writes lastState: it is read here without the mutex.
                std::lock_guard lock(handing);
                if (!gone && spec.onState) stored = spec.onState(lastState);
            }
            if (stored) {
                std::lock_guard lock(mutex);
                std::string().swap(lastState);
            }
        }
        // Counted down only now: the transfer's end waits until its last state is stored.
        std::lock_guard lock(mutex);
        saving = std::max(0, saving - 1);
        saved.notify_all();
    }

    // A hybrid torrent whose piece layers come from peers after its first pieces passed the v1
    // check: libtorrent 2.0 may then find the two at odds (seen after a pause mid-piece, with
    // whole data on disk) and stop the torrent. A recheck hashes every piece against both and
    // the download goes on. True while that status is to be ignored; mutex held.
    bool recheckedHashes(const lt::torrent_status& st) {
        const auto now = std::chrono::steady_clock::now();
        if (st.errc != lt::errors::torrent_inconsistent_hashes) {
            rechecking.reset();
            return false;
        }
        if (rechecking) return now - *rechecking < kRecheckSettle;
        if (!running || rechecks >= kHashRechecks) return false;
        ++rechecks;
        if (!guarded([&] {
                handle.clear_error();
                handle.force_recheck();
                handle.resume();
            }))
            return false;
        rechecking = now;
        return true;
    }

    // Mutex held.
    void requestState(lt::resume_data_flags_t flags) {
        lastRequest = std::chrono::steady_clock::now();
        if (!metadataApart) flags |= lt::torrent_handle::save_info_dict;
        if (handle.is_valid() && BtSession::requestResumeData(handle, flags)) ++saving;
    }

    // Looks the metadata up on a worker, then adds the torrent; mutex held.
    static void fetch(const std::shared_ptr<Core>& core) {
        core->fetching = true;
        std::thread([core, metadata = core->spec.metadata] {
            std::string failure;
            try {
                const std::shared_ptr<BtSession> session = core->session.lock();
                if (!session) return;
                std::vector<std::string> added;
                lt::add_torrent_params params = TorrentSource::fromRequest(
                    core->spec.req, core->spec.settings, metadata, &added);
                core->attach(*session, session->withMetadata(std::move(params), added));
            } catch (const std::exception& e) {
                failure = e.what();
            }
            std::lock_guard lock(core->mutex);
            core->fetching = false;
            if (!failure.empty()) core->error = failure;
        }).detach();
    }

    // Bytes of the selected files, from the resource as resolved.
    static int64_t selectedSizeOf(const TransferSpec& spec) {
        const auto& files = spec.res.files;
        int64_t total = 0;
        if (spec.opts.selectFiles.empty()) {
            for (const auto& f : files) total += f.size;
        }
        for (const int64_t i : spec.opts.selectFiles) {
            if (i >= 0 && static_cast<size_t>(i) < files.size())
                total += files[static_cast<size_t>(i)].size;
        }
        return total;
    }

    // Takes the torrent from this transfer; after this no resume data is handed on.
    lt::torrent_handle release() {
        {
            std::lock_guard lock(handing);
            gone = true;
        }
        std::lock_guard lock(mutex);
        removed = true;
        return std::exchange(handle, {});
    }
};

BtTransfer::BtTransfer(std::shared_ptr<BtSession> session, const TransferSpec& spec)
    : session_(std::move(session)), core_(std::make_shared<Core>()) {
    core_->session = session_;
    core_->spec.req = spec.req;
    core_->spec.selectFiles = spec.opts.selectFiles;
    core_->spec.target = spec.target;
    core_->spec.settings = spec.settings;
    core_->spec.onState = spec.onState;
    core_->spec.resumed = !spec.savedState.empty();
    core_->spec.onMetadata = spec.onMetadata;
    core_->metadataApart = !spec.savedMetadata.empty() && spec.onMetadata;
    if (core_->metadataApart) core_->spec.metadata = spec.savedMetadata;
    core_->selectedSize = Core::selectedSizeOf(spec);
    if (!spec.savedState.empty()) {
        try {
            lt::add_torrent_params params =
                TorrentSource::fromResumeData(spec.savedState, spec.savedMetadata);
            // A state need not list the peers the link names, and may be all it has.
            for (const lt::tcp::endpoint& peer : TorrentSource::linkPeers(spec.req.url))
                params.peers.push_back(peer);
            core_->attach(*session_, std::move(params));
            return;
        } catch (const EngineError&) {
            // Unusable state: start over from the link; libtorrent checks what is on disk.
        }
    }
    if (auto cached = session_->cached(spec.res.hash)) {
        core_->attach(*session_, std::move(*cached));
        return;
    }
    std::lock_guard lock(core_->mutex);
    Core::fetch(core_);
}

BtTransfer::~BtTransfer() {
    {
        // What the last pause asked for belongs in the store.
        std::unique_lock lock(core_->mutex);
        if (core_->removed) return;
        core_->saved.wait_for(lock, kLastStateLimit, [&] { return core_->saving == 0; });
    }
    const lt::torrent_handle h = core_->release();
    session_->remove(h, false);
}

void BtTransfer::start() {
    std::lock_guard lock(core_->mutex);
    core_->running = true;
    if (!core_->handle.is_valid()) {
        // Continuing after the metadata did not come asks the peers again.
        if (!core_->fetching && !core_->adding && !core_->error.empty() && !core_->removed) {
            core_->error.clear();
            Core::fetch(core_);
        }
        return;
    }
    core_->guarded([&] {
        // Continuing after a disk error tries again.
        core_->handle.clear_error();
        // Content gone since its pieces were recorded: what is on disk is checked first, so
        // that what is missing is fetched again instead of trusted.
        if (core_->seen.downloaded > 0 && core_->contentMissing()) core_->handle.force_recheck();
        core_->handle.resume();
    });
}

void BtTransfer::pause() {
    std::lock_guard lock(core_->mutex);
    core_->running = false;
    if (!core_->handle.is_valid()) return;
    core_->guarded([&] { core_->handle.pause(); });
    core_->seen.speed = 0;
    core_->requestState(lt::torrent_handle::flush_disk_cache);
}

TransferProgress BtTransfer::progress() {
    std::lock_guard lock(core_->mutex);
    if (!core_->error.empty()) {
        TransferProgress p;
        p.error = core_->error;
        p.total = core_->selectedSize;
        return p;
    }
    if (!core_->layout) {
        TransferProgress p;
        p.total = core_->selectedSize;
        return p;
    }
    return core_->seen;
}

std::optional<std::string> BtTransfer::state() {
    std::lock_guard lock(core_->mutex);
    if (core_->lastState.empty()) return std::nullopt;
    return core_->lastState;
}

void BtTransfer::remove(bool withFiles) {
    bool folder = false;
    {
        std::unique_lock lock(core_->mutex);
        // A transfer opened only to be deleted (a task this run never started) is still being
        // added; its files go only through its handle.
        if (withFiles) core_->settled.wait_for(lock, kAddLimit, [&] { return !core_->adding; });
        folder = core_->layout && !core_->layout->singleFile();
    }
    const lt::torrent_handle h = core_->release();
    session_->remove(h, withFiles);
    if (withFiles && folder) removeEmptyFolders(core_->spec.target);
}

}  // namespace dlengine::bt
