/*
 * Parses JSON text from outside in two passes. A quick scan first finds the deepest bracket
 * nesting and refuses text beyond maxJsonDepth before the parser builds any value. The parse
 * itself then runs without exceptions, and a discarded result becomes a WireError naming what.
 */
#include "model/JsonText.h"

#include <string>

#include "model/WireError.h"

namespace dlengine::model {

namespace {

// The deepest nesting of arrays and objects; brackets inside strings do not count.
size_t depthOf(std::string_view text) {
    size_t depth = 0;
    size_t deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the character after a backslash, so an escaped quote does not end the
                // string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Counts depth as brackets open; for example, [{}] reaches 2 and [][] reaches 1.
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

Json parseJsonText(std::string_view text, std::string_view what) {
    if (depthOf(text) > maxJsonDepth) {
        throw WireError(std::string(what) + ": nested deeper than " + std::to_string(maxJsonDepth) +
                        " levels");
    }
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        throw WireError(std::string(what) + ": not JSON");
    }
    return j;
}

}  // namespace dlengine::model
