#include "util/RandomId.h"

#include <mutex>
#include <random>

namespace dlengine {

std::string randomId() {
    static std::mutex mutex;
    static std::mt19937_64 gen{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::lock_guard lock(mutex);
    std::string out;
    for (int half = 0; half < 2; ++half) {
        uint64_t v = gen();
        for (int i = 0; i < 16; ++i, v >>= 4) {
            out += digits[v & 0xf];
        }
    }
    return out;
}

}  // namespace dlengine
