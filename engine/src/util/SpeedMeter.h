// Bytes per second over the last few seconds, from a growing byte count.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

namespace dlengine {

class SpeedMeter {
public:
    using Clock = std::chrono::steady_clock;

    // Records the count at now and gives the rate over the window.
    int64_t sample(int64_t bytes, Clock::time_point now = Clock::now());
    void reset();

private:
    struct Point {
        Clock::time_point at;
        int64_t bytes;
    };
    std::mutex mutex_;
    std::deque<Point> points_;
};

}  // namespace dlengine
