/*
 * Jobs wait in one deque under mutex_. enqueue starts a thread only when too few workers are idle
 * and the bound allows. A worker idle for idleLimit_ with nothing queued leaves and records its id
 * in ended_, and the next enqueue or workers() joins it through reap. shutdown takes all threads
 * and joins them; workers still empty the queue first.
 */
#include "api/WorkerPool.h"

namespace dlengine {

WorkerPool::WorkerPool(size_t maxWorkers, std::chrono::milliseconds idleLimit)
    : maxWorkers_(maxWorkers), idleLimit_(idleLimit) {}

WorkerPool::~WorkerPool() {
    shutdown();
}

void WorkerPool::enqueue(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    reap(lock);
    jobs_.push_back(std::move(job));
    // Example: 2 idle workers and 3 queued jobs start a new thread; 3 idle and 3 queued only
    // notify one.
    if (idle_ >= jobs_.size() || threads_.size() >= maxWorkers_) {
        wake_.notify_one();
        return;
    }
    std::thread t([this] { work(); });
    threads_.emplace(t.get_id(), std::move(t));
}

void WorkerPool::shutdown() {
    std::map<std::thread::id, std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        threads.swap(threads_);
        ended_.clear();
    }
    wake_.notify_all();
    for (auto& [id, t] : threads) t.join();
}

size_t WorkerPool::workers() {
    std::unique_lock lock(mutex_);
    reap(lock);
    return threads_.size();
}

void WorkerPool::reap(std::unique_lock<std::mutex>& lock) {
    if (ended_.empty()) return;
    std::vector<std::thread> done;
    for (const std::thread::id id : ended_) {
        if (auto node = threads_.extract(id)) done.push_back(std::move(node.mapped()));
    }
    ended_.clear();
    // Joins without the lock: a finishing worker holds mutex_ until work() returns, so joining
    // under it could deadlock.
    lock.unlock();
    for (std::thread& t : done) t.join();  // they have left work(): quick
    lock.lock();
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        const bool woke =
            wake_.wait_for(lock, idleLimit_, [&] { return stopping_ || !jobs_.empty(); });
        --idle_;
        // woke is false on a timeout with an empty queue; while stopping, queued jobs still run
        // before the loop ends.
        if (jobs_.empty() && (stopping_ || !woke)) break;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        try {
            job();
        } catch (...) {
            // One connection's failure; the worker serves the next.
        }
        lock.lock();
    }
    // While stopping, shutdown already holds this thread and joins it, so no id is recorded.
    if (!stopping_) ended_.push_back(std::this_thread::get_id());
}

}  // namespace dlengine
