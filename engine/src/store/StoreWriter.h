// The store's one writer: every write of the registry runs on this thread, in the order it was
// handed in, so that a slow disk holds up only those who wait for their write, never a lock
// that a poll needs.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace dlengine {

class Store;

class StoreWriter {
public:
    using Write = std::function<void(Store&)>;

    explicit StoreWriter(Store& store);
    // Runs what was handed in, then ends.
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // Queues a write; the future gives its outcome, such as the store's EngineError.
    std::future<void> submit(Write write);
    // Queues a write and waits for it: false when the store refused it.
    bool write(Write write);
    // Returns once every write handed in before has run.
    void drain();
    // Logs a write the store refused. The writer does so for every write that throws; a write
    // that catches its own failure calls this.
    static void logFailure(const std::exception& ex) noexcept;

private:
    void run();

    Store& store_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::pair<Write, std::promise<void>>> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace dlengine
