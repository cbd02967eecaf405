/*
 * Encodes and decodes standard base64 with '=' padding, three bytes to four characters.
 */
#include "util/Base64.h"

#include <array>
#include <cstdint>

namespace dlengine {

namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c) {
    const size_t i = alphabet.find(c);
    return i == std::string_view::npos ? -1 : static_cast<int>(i);
}

}  // namespace

std::string toBase64(std::string_view bytes) {
    std::string out;
    // Each 3 bytes, or fewer at the end, take 4 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = 0;
        for (size_t k = 0; k < 3; ++k) {
            v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0U);
        }
        for (size_t k = 0; k < 4; ++k) {
            // n bytes give n + 1 characters, then '=' up to four: 1 byte gives 2 and "==", 2 give
            // 3 and "=".
            out += k <= n ? alphabet[(v >> (18 - 6 * k)) & 0x3f] : '=';
        }
    }
    return out;
}

std::optional<std::string> fromBase64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        uint32_t v = 0;
        size_t pad = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // '=' counts as padding only in the third or fourth place of the last group. Elsewhere
            // valueOf rejects it.
            if (c == '=' && last && k >= 2) {
                ++pad;
                // The shift keeps the decoded bytes in their places, as if the padding were zero
                // bits.
                v <<= 6;
                continue;
            }
            const int d = valueOf(c);
            // A data character after '=' is rejected.
            if (d < 0 || pad > 0) {
                return std::nullopt;
            }
            v = (v << 6) | static_cast<uint32_t>(d);
        }
        // Each '=' removes one byte: a group with two gives 1 byte.
        for (size_t k = 0; k < 3 - pad; ++k) {
            out += static_cast<char>((v >> (16 - 8 * k)) & 0xff);
        }
    }
    return out;
}

}  // namespace dlengine
