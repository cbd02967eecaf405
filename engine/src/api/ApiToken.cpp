#include "api/ApiToken.h"

#include <algorithm>

namespace dlengine {

ApiToken::ApiToken(std::string secret) : secret_(std::move(secret)) {}

bool ApiToken::matches(std::string_view candidate) const {
    // Every byte of the longer text is visited; only the length can be learned.
    const size_t n = std::max(secret_.size(), candidate.size());
    unsigned diff = secret_.size() == candidate.size() ? 0u : 1u;
    for (size_t i = 0; i < n; ++i) {
        const auto a = static_cast<unsigned char>(i < secret_.size() ? secret_[i] : 0);
        const auto b = static_cast<unsigned char>(i < candidate.size() ? candidate[i] : 0);
        diff |= static_cast<unsigned>(a ^ b);
    }
    return diff == 0 && !secret_.empty();
}

}  // namespace dlengine
