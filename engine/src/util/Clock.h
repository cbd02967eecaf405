// Wall-clock times as the wire writes them.
#pragma once

#include <cstdint>
#include <string>

namespace dlengine {

int64_t nowMs();  // milliseconds since the Unix epoch
// "2024-05-01T12:00:00.123Z"
std::string isoTime(int64_t ms);

}  // namespace dlengine
