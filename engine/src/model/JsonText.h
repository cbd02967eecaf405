// JSON text from outside, parsed with a bound on its nesting: the parser copes with any depth,
// but copying, writing and destroying a value recurse once per level.
#pragma once

#include <cstddef>
#include <string_view>

#include "model/Json.h"

namespace dlengine::model {

constexpr size_t maxJsonDepth = 64;

// Throws WireError naming what when the text is not JSON or nests deeper than maxJsonDepth.
Json parseJsonText(std::string_view text, std::string_view what);

}  // namespace dlengine::model
