// The task registry: resolves links, creates tasks, runs at most maxRunning of them at a time
// (the others wait), follows their transfers and keeps everything in the store.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Backend.h"
#include "TaskEntry.h"
#include "model/CreateTask.h"
#include "model/DownloaderConfig.h"
#include "model/Json.h"
#include "model/ResolveResult.h"
#include "model/Task.h"
#include "store/StoreWriter.h"
#include "store/StoredTask.h"
#include "util/HeapTrim.h"

namespace dlengine {

class Store;

class Engine {
public:
    using ConfigListener = std::function<void(const model::DownloaderConfig&)>;

    // Loads the configuration and the tasks of the store. Tasks that ran or waited when the
    // engine stopped are queued again, those that ran first; the others come back as they were
    // (done) or paused. Throws EngineError.
    Engine(Store& store, std::vector<std::unique_ptr<Backend>> backends,
           ConfigListener onConfig = {});
    // Stops what runs and stores its resume state; it stays running in the store.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Each throws EngineError with a message for the client.
    model::ResolveResult resolve(const model::Request& req);
    std::string create(const model::CreateTask& body);
    // The tasks' JSON texts, in creation order; an empty filter gives every task.
    struct TaskTexts {
        std::vector<std::shared_ptr<const std::string>> tasks;
        size_t bytes = 0;  // of all texts together
    };
    TaskTexts list(const std::vector<model::Status>& filter);
    void pause(const std::string& id);
    void resume(const std::string& id);
    void remove(const std::string& id, bool withFiles);

    // The configuration exactly as last written.
    model::Json config();
    // Throws WireError when the body does not read as a configuration; nothing changes then.
    void setConfig(const model::Json& body);
    BackendSettings settings();
    // Ends what waits on the network (resolves, fetches) so that the API can stop at once.
    void cancel();

    // The stored configuration, or the one a fresh store starts with.
    static model::DownloaderConfig storedConfig(Store& store);

private:
    struct Resolved {
        model::Request req;
        model::Resource res;
    };

    void remember(const std::string& id, const Resolved& r);
    // Throws EngineError with ErrorCode::unknownResolve when the id is neither in memory nor
    // in the store.
    Resolved resolvedById(const std::string& rid);
    // Throws EngineError with ErrorCode::torrentHeld when a task already has res's torrent;
    // mutex_ held.
    void refuseHeld(const model::Resource& res) const;
    Backend* findBackend(const model::Request& req) const;
    Backend& backendFor(const model::Request& req) const;
    TransferSpec specFor(const TaskEntry& e, BackendSettings settings);
    BackendSettings settingsLocked() const;
    TaskEntry& entry(const std::string& id);
    TaskEntry* findEntry(const std::string& id);  // null when gone or being deleted
    void load();
    // Lists a task that was loaded or created.
    void adopt(std::unique_ptr<TaskEntry> e);
    // Every status change of a listed task goes through here, which keeps active_.
    void assignStatus(TaskEntry& e, model::Status to);
    static bool isActive(model::Status status);
    void schedule();
    void startEntry(TaskEntry& e);
    // Starts the transfer of a task that still runs once the writer has stored its claim.
    void startStored(const std::string& id);
    // Pauses a running transfer and keeps what it has: bytes, resume state.
    void halt(TaskEntry& e, model::Status to);
    void stopEntry(TaskEntry& e, model::Status to);
    // Ends a task whose own work threw; the engine goes on.
    void fail(TaskEntry& e, const std::string& why) noexcept;
    static int64_t usedMs(const TaskEntry& e);
    // Status changes of the engine's own; the row is written now or at a later flush.
    void setStatus(TaskEntry& e, model::Status to);
    // A status change the client asked for: the store first, then memory, if the task is still
    // in the status from. Waits for the store without mutex_ held (lock holds it on entry and on
    // return). Throws EngineError and changes nothing when the store cannot take it.
    void changeStatus(std::unique_lock<std::mutex>& lock, const std::string& id, model::Status from,
                      model::Status to);
    // Queues the task's row; a failed write leaves it to the next flush.
    void persist(TaskEntry& e);
    // Runs write on the writer, without mutex_ held in between; throws what the store threw.
    void awaitWrite(std::unique_lock<std::mutex>& lock, StoreWriter::Write write);
    // The writer's failure of a queued row: the next flush writes it again.
    void unsaved(const std::string& id);
    StoredTask stored(const TaskEntry& e) const;
    StoredTask stored(const TaskEntry& e, model::Status status) const;
    model::Task wireTask(const TaskEntry& e) const;
    int64_t maxRunning() const;
    // Takes a running task's progress; true when its transfer has ended (done or error).
    bool refresh(TaskEntry& e);
    void tickLoop();
    void tick(bool flush);

    Store& store_;
    std::vector<std::unique_ptr<Backend>> backends_;
    ConfigListener onConfig_;

    std::mutex configMutex_;  // one configuration change at a time, in the order written
    std::mutex mutex_;
    model::Json configJson_;
    model::DownloaderConfig config_;
    std::map<uint64_t, std::unique_ptr<TaskEntry>> tasks_;  // by creation order
    // The keys of the tasks that are ready, waiting or running: the ticks, the scheduling and
    // the list of those statuses walk these, not every task of a long history.
    std::set<uint64_t> active_;
    std::unordered_map<std::string, uint64_t> index_;
    // Created and being stored: not listed yet, but their names and torrents are taken.
    std::unordered_map<std::string, std::unique_ptr<TaskEntry>> creating_;
    uint64_t nextSeq_ = 0;
    uint64_t nextWait_ = 0;
    std::unordered_map<std::string, Resolved> resolved_;
    std::deque<std::string> resolvedOrder_;

    const std::shared_ptr<std::atomic<bool>> cancelled_ =
        std::make_shared<std::atomic<bool>>(false);

    // After transfers end, once the engine has been quiet for a second.
    HeapTrim heapTrim_{std::chrono::seconds(1)};

    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread ticker_;
    StoreWriter writer_{store_};  // ends before the registry: what it runs may lock mutex_
};

}  // namespace dlengine
