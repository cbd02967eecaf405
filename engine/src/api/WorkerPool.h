// The API's workers: started as requests come and none is free, up to a bound, and ended after
// a while without work. glibc gives every thread that allocates a malloc arena of its own and
// keeps what the arena once held, so a pool that stays at the concurrency it meets, not at its
// bound, keeps the process small.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace dlengine {

class WorkerPool final : public httplib::TaskQueue {
public:
    WorkerPool(size_t maxWorkers, std::chrono::milliseconds idleLimit);
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void enqueue(std::function<void()> job) override;
    // Runs what is queued, then ends every worker.
    void shutdown() override;

    size_t workers();

private:
    void work();
    // Joins the workers that ended on their own; mutex_ held by the caller's lock.
    void reap(std::unique_lock<std::mutex>& lock);

    const size_t maxWorkers_;
    const std::chrono::milliseconds idleLimit_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::map<std::thread::id, std::thread> threads_;
    std::vector<std::thread::id> ended_;
    size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace dlengine
