// Hands freed heap back to the system once the engine has been quiet for a while after work
// that freed much, such as finished downloads: glibc keeps what each thread's arena once held,
// so a process that seeds for hours would otherwise stay at the size of its busiest moment.
#pragma once

#include <chrono>
#include <optional>

namespace dlengine {

class HeapTrim {
public:
    using Clock = std::chrono::steady_clock;

    explicit HeapTrim(Clock::duration quiet) : quiet_(quiet) {}

    // Work that freed memory has just ended; a later one moves the trim on.
    void due(Clock::time_point now = Clock::now()) { dueAt_ = now + quiet_; }
    // True once when the quiet time after the last due() has passed: the caller trims then.
    bool take(Clock::time_point now = Clock::now());
    // Gives free pages of every malloc arena back to the system.
    static void trim();

private:
    Clock::duration quiet_;
    std::optional<Clock::time_point> dueAt_;
};

}  // namespace dlengine
