// The seam between the task registry and one download protocol (HTTP, BitTorrent).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Options.h"
#include "model/Request.h"
#include "model/Resource.h"

namespace dlengine {

// The part of the stored configuration a protocol needs, taken when a call starts.
struct BackendSettings {
    std::string userAgent;
    int64_t connections = 16;
    std::vector<std::string> btTrackers;
    // Proxy for HTTP(S): unset uses the system's (environment) setting, empty goes direct.
    std::optional<std::string> proxy = std::string();
    std::string proxyUser;  // "user:password", empty for none
    // Set when the engine stops: a call that waits on the network gives up at once. Shared,
    // as a transfer's own worker may still hold it after the engine is gone.
    std::shared_ptr<const std::atomic<bool>> cancelled;
};

struct TransferProgress {
    int64_t downloaded = 0;  // bytes of the selected content on disk and verified
    int64_t total = 0;       // size of the selected content
    int64_t speed = 0;       // bytes per second, averaged over the last few seconds
    bool complete = false;
    std::string error;  // not empty: the transfer has stopped with this message
};

struct TransferSpec {
    std::string taskId;
    model::Request req;
    model::Resource res;
    model::Options opts;
    // Where the content goes: opts.path joined with the name chosen at creation (free of
    // clashes). A single file is written here; a multi-file resource is a folder here.
    std::filesystem::path target;
    // The stored resume state: what state() gave before a restart; empty for a new task.
    std::string savedState;
    BackendSettings settings;
    // Told of new resume state as soon as the transfer has it, from any thread; true when the
    // state is stored now, so that the transfer need not keep it. May be empty.
    std::function<bool(const std::string&)> onState;
    // What the transfer keeps once for its whole life, apart from its states: stored by
    // onMetadata (true when stored), handed back here. When either is empty the transfer's
    // states hold it themselves.
    std::string savedMetadata;
    std::function<bool(const std::string&)> onMetadata;
};

// One task's download. Every member may be called from any thread.
class Transfer {
public:
    virtual ~Transfer() = default;
    virtual void start() = 0;  // begin or continue; returns at once
    virtual void pause() = 0;  // stop transferring, keep what is on disk
    virtual TransferProgress progress() = 0;
    // Opaque resume state, stored by the engine and handed back in TransferSpec::savedState.
    // Returns at once with the newest state the transfer has; none when the store has that
    // already (it is the saved state, or onState took it), and the stored one stands.
    virtual std::optional<std::string> state() = 0;
    // The state to store before the first start, when the transfer claims something on disk
    // that a restart must find again (a file it is about to create); empty for nothing to store.
    virtual std::string initialState() { return {}; }
    // Stops for good; with files, deletes what this transfer wrote under its target.
    virtual void remove(bool withFiles) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual bool handles(const model::Request& req) const = 0;
    // Blocks until the resource is known; throws EngineError with a message for the client.
    virtual model::Resource resolve(const model::Request& req, const BackendSettings& settings) = 0;
    virtual std::unique_ptr<Transfer> open(const TransferSpec& spec) = 0;
    // A finished transfer goes on sharing what it fetched (a torrent seeds), so a finished task
    // of this backend keeps a started transfer, also after a restart.
    virtual bool sharesWhenDone() const { return false; }
    // Ends every resolve in flight with an error and refuses new ones: the engine stops next.
    virtual void cancel() {}
};

}  // namespace dlengine
