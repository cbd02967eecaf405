// The API's worker pool: a free worker for every job up to the bound, the rest queued, workers
// ended once idle, queued jobs run before a shutdown returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "api/WorkerPool.h"

namespace dlengine {
namespace {

using namespace std::chrono_literals;

// Jobs that hold their worker until released.
class Gate {
public:
    // The job counts itself as running and then blocks its worker until open() is called. Both
    // counters change under mutex_, and a single condition variable wakes both the waiting jobs
    // and the callers of the await methods.
    std::function<void()> job() {
        return [this] {
            std::unique_lock lock(mutex_);
            ++running_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return open_; });
            --running_;
            ++finished_;
            changed_.notify_all();
        };
    }
    // Waits up to 10 seconds for exactly n jobs to be running and returns false on timeout.
    bool awaitRunning(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return running_ == n; });
    }
    bool awaitFinished(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return finished_ == n; });
    }
    int running() {
        std::lock_guard lock(mutex_);
        return running_;
    }
    // Releases every job that is waiting now or arrives later; the gate never closes again.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int running_ = 0;
    int finished_ = 0;
    bool open_ = false;
};

// With a bound of 4 and six blocking jobs, four run and two wait. The 200 ms pause checks that no
// fifth job starts, and opening the gate lets all six finish.
TEST(WorkerPool, EveryJobGetsAWorkerUpToTheBoundAndTheRestWait) {
    WorkerPool pool(4, 10s);
    Gate gate;
    for (int i = 0; i < 6; ++i) pool.enqueue(gate.job());
    ASSERT_TRUE(gate.awaitRunning(4));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(gate.running(), 4);
    EXPECT_EQ(pool.workers(), 4u);
    gate.open();
    EXPECT_TRUE(gate.awaitFinished(6));
}

// Jobs run one after another should reuse a worker; after the three blocking jobs end, the 300 ms
// idle limit must bring the workers back to zero within 10 seconds.
TEST(WorkerPool, StartsWorkersOnlyAsJobsNeedThemAndEndsThemWhenIdle) {
    WorkerPool pool(64, 300ms);
    EXPECT_EQ(pool.workers(), 0u);
    std::atomic<int> done{0};
    for (int i = 0; i < 20; ++i) {
        pool.enqueue([&] { ++done; });
        while (done <= i) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(10ms);  // the worker waits again
    }
    EXPECT_LE(pool.workers(), 2u) << "one job at a time needs no worker of its own";

    Gate gate;
    for (int i = 0; i < 3; ++i) pool.enqueue(gate.job());
    ASSERT_TRUE(gate.awaitRunning(3));
    gate.open();
    ASSERT_TRUE(gate.awaitFinished(3));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pool.workers() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(pool.workers(), 0u);

    // done reaches 21 only when this job runs after the 20 earlier ones, so the loop below proves
    // that an empty pool starts a worker again.
    pool.enqueue([&] { ++done; });  // an idle pool starts again
    while (done < 21) std::this_thread::sleep_for(1ms);
}

// The only worker is held by the gate while five jobs queue behind it; shutdown must run all five
// before it returns, so done is checked right after it.
TEST(WorkerPool, ShutdownRunsWhatIsQueued) {
    std::atomic<int> done{0};
    {
        WorkerPool pool(1, 10s);
        Gate gate;
        pool.enqueue(gate.job());
        ASSERT_TRUE(gate.awaitRunning(1));
        for (int i = 0; i < 5; ++i) pool.enqueue([&] { ++done; });
        gate.open();
        pool.shutdown();
        EXPECT_EQ(done, 5);
    }
}

}  // namespace
}  // namespace dlengine
