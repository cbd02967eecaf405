/*
 * Keeps the list of byte ranges still to download. `whole` cuts a file into even ranges, and
 * `toJson`/`fromJson` save and restore the unfinished ones. `idle` and `split` hand out ranges to
 * connections by index, and `finished` and `remaining` sum up progress. `split` may grow the
 * vector, so callers hold indices rather than references.
 */
#include "http/SegmentPlan.h"

#include <algorithm>

#include "model/WireError.h"

namespace dlengine {

SegmentPlan SegmentPlan::whole(int64_t size, int pieces, int64_t minPiece) {
    SegmentPlan plan;
    if (size < 0) {
        plan.segments_.push_back(Segment{0, unknownEnd});
        return plan;
    }
    // Example: a 10 MiB file with minPiece 1 MiB and 4 pieces gives count 4 and step 2.5 MiB. The
    // last range absorbs the integer-division remainder. A file smaller than minPiece gets one
    // range; size 0 gives one empty range that is already finished.
    const int64_t count =
        std::clamp<int64_t>(size / std::max<int64_t>(minPiece, 1), 1, std::max(pieces, 1));
    const int64_t step = size / count;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t begin = i * step;
        plan.segments_.push_back(Segment{begin, i + 1 == count ? size : begin + step});
    }
    return plan;
}

SegmentPlan SegmentPlan::fromJson(const model::Json& j, int64_t size) {
    SegmentPlan plan;
    if (!j.is_array()) {
        throw model::WireError("segments: expected a list");
    }
    for (const auto& s : j) {
        if (!s.is_array() || s.size() != 2 || !s[0].is_number_integer() ||
            !s[1].is_number_integer()) {
            throw model::WireError("segments: expected [pos, end] pairs");
        }
        const Segment seg{s[0].get<int64_t>(), s[1].get<int64_t>()};
        // Each range must lie within [0, size]; an empty one is accepted. `active`, `failures` and
        // `notBefore` start fresh.
        if (seg.pos < 0 || seg.pos > seg.end || seg.end > size) {
            throw model::WireError("segments: range outside the file");
        }
        plan.segments_.push_back(seg);
    }
    return plan;
}

model::Json SegmentPlan::toJson() const {
    model::Json out = model::Json::array();
    for (const Segment& s : segments_) {
        // Finished ranges are left out, so a finished plan saves as an empty list.
        if (s.pos < s.end) {
            out.push_back(model::Json::array({s.pos, s.end}));
        }
    }
    return out;
}

std::optional<size_t> SegmentPlan::idle(std::chrono::steady_clock::time_point now) const {
    for (size_t i = 0; i < segments_.size(); ++i) {
        const Segment& s = segments_[i];
        // The first match in vector order wins.
        if (!s.active && s.pos < s.end && s.notBefore <= now) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<size_t> SegmentPlan::split(int64_t minPiece) {
    Segment* largest = nullptr;
    for (Segment& s : segments_) {
        // Open-ended ranges are skipped because their midpoint is unknown. Example: active [100,
        // 1100) with minPiece 200 has 1000 left, which is at least 400. It becomes [100, 600), and
        // [600, 1100) is appended idle.
        if (s.active && s.end != unknownEnd &&
            (largest == nullptr || s.remaining() > largest->remaining())) {
            largest = &s;
        }
    }
    if (largest == nullptr || largest->remaining() < 2 * minPiece) {
        return std::nullopt;
    }
    const int64_t mid = largest->pos + largest->remaining() / 2;
    const Segment back{mid, largest->end};
    largest->end = mid;
    segments_.push_back(back);  // invalidates largest
    return segments_.size() - 1;
}

bool SegmentPlan::finished() const {
    return std::all_of(segments_.begin(), segments_.end(),
                       [](const Segment& s) { return s.pos >= s.end; });
}

int64_t SegmentPlan::remaining() const {
    int64_t sum = 0;
    for (const Segment& s : segments_) {
        // Clamping at 0 keeps a range whose `pos` passed its `end` from lowering the sum.
        sum += std::max<int64_t>(s.remaining(), 0);
    }
    return sum;
}

}  // namespace dlengine
