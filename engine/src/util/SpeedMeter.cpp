#include "util/SpeedMeter.h"

namespace dlengine {

namespace {

constexpr auto window = std::chrono::seconds(3);

}  // namespace

int64_t SpeedMeter::sample(int64_t bytes, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (!points_.empty() && bytes < points_.back().bytes) {
        points_.clear();  // the count started over
    }
    points_.push_back({now, bytes});
    while (points_.size() > 2 && now - points_[1].at >= window) {
        points_.pop_front();
    }
    const Point& first = points_.front();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - first.at).count();
    if (ms <= 0) {
        return 0;
    }
    return (bytes - first.bytes) * 1000 / ms;
}

void SpeedMeter::reset() {
    std::lock_guard lock(mutex_);
    points_.clear();
}

}  // namespace dlengine
