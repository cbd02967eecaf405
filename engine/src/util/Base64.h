// Any bytes as JSON-safe text and back (RFC 4648, with padding).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dlengine {

std::string toBase64(std::string_view bytes);
// Nothing when the text is not base64.
std::optional<std::string> fromBase64(std::string_view text);

}  // namespace dlengine
