#include "bt/BtTransfer.h"

#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_status.hpp>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "EngineError.h"
#include "bt/BtSession.h"
#include "bt/TorrentLayout.h"
#include "bt/TorrentSource.h"

namespace dlengine::bt {

namespace fs = std::filesystem;

namespace {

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

struct BtTransfer::Core {
    std::shared_ptr<BtSession> session;
    TransferSpec spec;

    std::mutex mutex;
    lt::torrent_handle handle;
    std::optional<TorrentLayout> layout;
    std::vector<size_t> selected;  // resource file indexes
    bool running = false;
    bool removed = false;
    bool fetching = false;
    std::string error;
    std::string lastState;

    void attach(lt::add_torrent_params params) {
        std::lock_guard lock(mutex);
        if (removed) return;
        layout.emplace(params.ti);
        selected.clear();
        for (const int64_t i : spec.opts.selectFiles) {
            if (i >= 0 && static_cast<size_t>(i) < layout->fileCount() &&
                std::find(selected.begin(), selected.end(), static_cast<size_t>(i)) ==
                    selected.end()) {
                selected.push_back(static_cast<size_t>(i));
            }
        }
        if (spec.opts.selectFiles.empty()) {
            for (size_t i = 0; i < layout->fileCount(); ++i) selected.push_back(i);
        }
        if (selected.empty()) {
            error = "none of the selected files is in the torrent";
            return;
        }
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
        try {
            handle = session->add(std::move(params));
        } catch (const EngineError& e) {
            error = e.what();
        }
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

    // Looks the metadata up on a worker, then adds the torrent; mutex held.
    static void fetch(const std::shared_ptr<Core>& core) {
        core->fetching = true;
        std::thread([core] {
            std::string failure;
            try {
                lt::add_torrent_params params =
                    TorrentSource::fromRequest(core->spec.req, core->spec.settings);
                core->attach(core->session->withMetadata(std::move(params)));
            } catch (const std::exception& e) {
                failure = e.what();
            }
            std::lock_guard lock(core->mutex);
            core->fetching = false;
            if (!failure.empty()) core->error = failure;
        }).detach();
    }

    // Bytes of the selected files, from the resource as resolved.
    int64_t selectedSizeFromSpec() const {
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
};

BtTransfer::BtTransfer(std::shared_ptr<BtSession> session, const TransferSpec& spec)
    : core_(std::make_shared<Core>()) {
    core_->session = std::move(session);
    core_->spec = spec;
    if (!spec.savedState.empty()) {
        try {
            core_->attach(TorrentSource::fromResumeData(spec.savedState));
            return;
        } catch (const EngineError&) {
            // Unusable state: start over from the link; libtorrent checks what is on disk.
        }
    }
    if (auto cached = core_->session->cached(spec.res.hash)) {
        core_->attach(std::move(*cached));
        return;
    }
    std::lock_guard lock(core_->mutex);
    Core::fetch(core_);
}

BtTransfer::~BtTransfer() {
    lt::torrent_handle h;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->removed) return;
        core_->removed = true;
        h = core_->handle;
    }
    core_->session->remove(h, false);
}

void BtTransfer::start() {
    std::lock_guard lock(core_->mutex);
    core_->running = true;
    if (!core_->handle.is_valid()) {
        // Continuing after the metadata did not come asks the peers again.
        if (!core_->fetching && !core_->error.empty() && !core_->removed) {
            core_->error.clear();
            Core::fetch(core_);
        }
        return;
    }
    core_->guarded([&] {
        // Continuing after a disk error tries again.
        core_->handle.clear_error();
        core_->handle.resume();
    });
}

void BtTransfer::pause() {
    std::lock_guard lock(core_->mutex);
    core_->running = false;
    if (core_->handle.is_valid()) core_->guarded([&] { core_->handle.pause(); });
}

TransferProgress BtTransfer::progress() {
    std::lock_guard lock(core_->mutex);
    TransferProgress p;
    if (!core_->error.empty()) {
        p.error = core_->error;
        p.total = core_->selectedSizeFromSpec();
        return p;
    }
    if (!core_->handle.is_valid() || !core_->layout) {
        p.total = core_->selectedSizeFromSpec();
        return p;
    }
    lt::torrent_status st;
    std::vector<std::int64_t> done;
    std::shared_ptr<const lt::torrent_info> ti;
    if (!core_->guarded([&] {
            st = core_->handle.status(lt::status_flags_t{});
            core_->handle.file_progress(done, lt::torrent_handle::piece_granularity);
            ti = core_->handle.torrent_file();
        })) {
        p.error = core_->error;
        p.total = core_->selectedSizeFromSpec();
        return p;
    }
    for (const size_t i : core_->selected) {
        const auto index = static_cast<size_t>(static_cast<int>(core_->layout->torrentIndex(i)));
        p.total += core_->layout->fileSize(i);
        if (index < done.size()) p.downloaded += done[index];
    }
    // The rate is an average that decays; a paused transfer moves nothing.
    p.speed = (st.flags & lt::torrent_flags::paused) ? 0 : st.download_payload_rate;
    if (st.errc) {
        p.error = "disk error: " + st.errc.message();
        if (st.error_file >= lt::file_index_t{0}) {
            if (ti) p.error += " (" + ti->files().file_path(st.error_file) + ")";
        }
        return p;
    }
    const bool finished =
        st.state == lt::torrent_status::finished || st.state == lt::torrent_status::seeding;
    p.complete = finished && p.downloaded == p.total;
    return p;
}

std::string BtTransfer::state() {
    lt::torrent_handle h;
    std::string fallback;
    {
        std::lock_guard lock(core_->mutex);
        h = core_->handle;
        fallback = core_->lastState.empty() ? core_->spec.savedState : core_->lastState;
    }
    std::string data = core_->session->resumeData(h);
    if (data.empty()) return fallback;
    std::lock_guard lock(core_->mutex);
    core_->lastState = data;
    return data;
}

void BtTransfer::remove(bool withFiles) {
    lt::torrent_handle h;
    bool folder = false;
    {
        std::lock_guard lock(core_->mutex);
        core_->removed = true;
        h = core_->handle;
        core_->handle = {};
        folder = core_->layout && !core_->layout->singleFile();
    }
    core_->session->remove(h, withFiles);
    if (withFiles && folder) removeEmptyFolders(core_->spec.target);
}

}  // namespace dlengine::bt
