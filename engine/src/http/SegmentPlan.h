// The byte ranges of a file still to fetch, shared out among connections. A connection that
// runs out of work takes the back half of the largest range another one is on.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "model/Json.h"

namespace dlengine {

struct Segment {
    int64_t pos = 0;  // next byte to write
    int64_t end = 0;  // one past the last byte; unknownEnd when the size is not known
    bool active = false;
    int failures = 0;
    int refusals = 0;  // the server refused the connection for it; those do not fail the task
    std::chrono::steady_clock::time_point notBefore{};  // a failed range waits before its retry

    int64_t remaining() const { return end - pos; }
};

class SegmentPlan {
public:
    static constexpr int64_t unknownEnd = std::numeric_limits<int64_t>::max();

    // The whole of [0, size) cut into up to pieces ranges of at least minPiece bytes; one
    // open-ended range when the size is unknown (size < 0).
    static SegmentPlan whole(int64_t size, int pieces, int64_t minPiece);
    // Throws WireError on a state that does not read.
    static SegmentPlan fromJson(const model::Json& j, int64_t size);
    model::Json toJson() const;

    // An unfinished range that no connection is on and whose retry is due at now.
    std::optional<size_t> idle(std::chrono::steady_clock::time_point now) const;
    // Splits the largest active range when its rest is at least twice minPiece; gives the new
    // (idle) back half.
    std::optional<size_t> split(int64_t minPiece);

    bool finished() const;
    int64_t remaining() const;  // of a known size
    std::vector<Segment>& segments() { return segments_; }
    const std::vector<Segment>& segments() const { return segments_; }

private:
    std::vector<Segment> segments_;
};

}  // namespace dlengine
