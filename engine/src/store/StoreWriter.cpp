/*
 * Runs the store's writes on one background thread, in the order submit received them. submit
 * queues a write with a promise, and run pops one at a time, drops mutex_ while it runs, and
 * settles the promise. busy_ and idle_ let drain wait for the write in progress as well as the
 * queue. The destructor lets the queue empty before the thread ends.
 */
#include "store/StoreWriter.h"

#include "EngineError.h"
#include "util/Log.h"

namespace dlengine {

// thread_ is declared last, so every other member exists before run starts.
StoreWriter::StoreWriter(Store& store) : store_(store), thread_([this] { run(); }) {}

StoreWriter::~StoreWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::future<void> StoreWriter::submit(Write write) {
    std::promise<void> done;
    std::future<void> outcome = done.get_future();
    {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(std::move(write), std::move(done));
    }
    wake_.notify_one();
    return outcome;
}

bool StoreWriter::write(Write write) {
    try {
        submit(std::move(write)).get();
        return true;
    } catch (const EngineError&) {
        return false;
    }
}

void StoreWriter::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void StoreWriter::logFailure(const std::exception& ex) noexcept {
    try {
        log::error(std::string("store write failed: ") + ex.what());
    } catch (...) {
        // Only the line is lost.
    }
}

void StoreWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // The loop ends only when the queue is empty, so stopping still lets every queued write
        // run.
        if (queue_.empty()) {
            return;  // stopping, with everything written
        }
        auto [write, done] = std::move(queue_.front());
        queue_.pop_front();
        // busy_ keeps drain waiting on the write just popped, which the queue no longer shows.
        busy_ = true;
        // The lock is dropped while the write runs, so submit and drain do not wait on the disk.
        lock.unlock();
        try {
            write(store_);
            done.set_value();
        } catch (const std::exception& ex) {
            logFailure(ex);
            done.set_exception(std::current_exception());
        } catch (...) {
            done.set_exception(std::current_exception());
        }
        lock.lock();
        busy_ = false;
        if (queue_.empty()) {
            idle_.notify_all();
        }
    }
}

}  // namespace dlengine
