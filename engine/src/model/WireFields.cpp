/*
 * Implements the strict readers that every wire record uses. Each reader looks its key up through
 * find, which treats absent and null alike. It then checks the type and throws WireError naming
 * the key and what was expected. Numbers go through toInt, which takes integers as they are and
 * truncates floats that are in range. Date-times are checked against one anchored pattern.
 */
#include "model/WireFields.h"

#include <cmath>
#include <limits>
#include <regex>

#include "model/WireError.h"

namespace dlengine::model::wire {

namespace {

// The message reads like "port": expected a number, with the key in quotes.
[[noreturn]] void fail(std::string_view key, std::string_view expected) {
    throw WireError("\"" + std::string(key) + "\": expected " + std::string(expected));
}

// The value under key, or null when the key is absent or its value is null.
const Json* find(const Json& j, std::string_view key) {
    const auto it = j.find(key);
    // Treating null as absent is what lets every optional reader see null as missing and every
    // required reader reject it.
    if (it == j.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

int64_t toInt(const Json& v, std::string_view key) {
    if (v.is_number_integer()) {
        return v.get<int64_t>();
    }
    if (v.is_number_float()) {
        // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
        const double d = std::trunc(v.get<double>());
        // The upper test uses >= because int64 max rounds up to 2^63 as a double, which the cast
        // could not hold. The minimum is exactly -2^63, so equality with it is allowed.
        if (!std::isfinite(d) || d < static_cast<double>(std::numeric_limits<int64_t>::min()) ||
            d >= static_cast<double>(std::numeric_limits<int64_t>::max())) {
            fail(key, "a 64-bit integer");
        }
        return static_cast<int64_t>(d);
    }
    // Reached for text, booleans, lists and objects; fail never returns, so no return follows.
    fail(key, "a number");
}

}  // namespace

void expectObject(const Json& j, std::string_view what) {
    if (!j.is_object()) {
        throw WireError(std::string(what) + ": expected a JSON object");
    }
}

const Json& requiredObject(const Json& j, std::string_view key) {
    const Json* v = find(j, key);
    if (v == nullptr || !v->is_object()) {
        fail(key, "an object");
    }
    return *v;
}

const Json* optionalObject(const Json& j, std::string_view key) {
    const Json* v = find(j, key);
    if (v != nullptr && !v->is_object()) {
        fail(key, "an object");
    }
    return v;
}

std::string requiredText(const Json& j, std::string_view key) {
    const Json* v = find(j, key);
    if (v == nullptr || !v->is_string()) {
        fail(key, "a text");
    }
    return v->get<std::string>();
}

std::optional<std::string> maybeText(const Json& j, std::string_view key) {
    const Json* v = find(j, key);
    if (v == nullptr) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        fail(key, "a text");
    }
    return v->get<std::string>();
}

std::string optionalText(const Json& j, std::string_view key, std::string_view fallback) {
    // A present value of the wrong type still throws inside maybeText; only an absent or null key
    // gives the fallback.
    return maybeText(j, key).value_or(std::string(fallback));
}

int64_t requiredInt(const Json& j, std::string_view key) {
    const Json* v = find(j, key);
    if (v == nullptr) {
        fail(key, "a number");
    }
    return toInt(*v, key);
}

int64_t optionalInt(const Json& j, std::string_view key, int64_t fallback) {
    const Json* v = find(j, key);
    return v == nullptr ? fallback : toInt(*v, key);
}

bool requiredBool(const Json& j, std::string_view key) {
    const Json* v = find(j, key);
    if (v == nullptr || !v->is_boolean()) {
        fail(key, "a boolean");
    }
    return v->get<bool>();
}

bool optionalBool(const Json& j, std::string_view key, bool fallback) {
    const Json* v = find(j, key);
    if (v == nullptr) {
        return fallback;
    }
    if (!v->is_boolean()) {
        fail(key, "a boolean");
    }
    return v->get<bool>();
}

std::vector<std::string> requiredTextList(const Json& j, std::string_view key) {
    const Json* v = find(j, key);
    if (v == nullptr || !v->is_array()) {
        fail(key, "a list of texts");
    }
    std::vector<std::string> out;
    out.reserve(v->size());
    for (const Json& e : *v) {
        // One element that is not text fails the whole list; nothing partial is returned.
        if (!e.is_string()) {
            fail(key, "a list of texts");
        }
        out.push_back(e.get<std::string>());
    }
    return out;
}

std::vector<int64_t> optionalIntList(const Json& j, std::string_view key) {
    const Json* v = find(j, key);
    if (v == nullptr) {
        return {};
    }
    if (!v->is_array()) {
        fail(key, "a list of numbers");
    }
    std::vector<int64_t> out;
    out.reserve(v->size());
    for (const Json& e : *v) {
        // Each element goes through toInt, so floats are truncated and a null element fails as not
        // a number.
        out.push_back(toInt(e, key));
    }
    return out;
}

bool isDateTime(std::string_view text) {
    // Built once, on the first call. It checks digit counts only, so 9999-99-99T99:99 passes;
    // seconds and zone may both be left out.
    static const std::regex pattern(
        R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}(:?\d{2})?)?)");
    // regex_match needs the whole text to match, so anything after the zone fails.
    return std::regex_match(text.begin(), text.end(), pattern);
}

std::optional<std::string> maybeDateTime(const Json& j, std::string_view key) {
    auto text = maybeText(j, key);
    // An absent or null key gives nullopt without a check; only present text must match.
    if (text && !isDateTime(*text)) {
        fail(key, "an ISO-8601 date-time");
    }
    return text;
}

std::string requiredDateTime(const Json& j, std::string_view key) {
    std::string text = requiredText(j, key);
    if (!isDateTime(text)) {
        fail(key, "an ISO-8601 date-time");
    }
    return text;
}

}  // namespace dlengine::model::wire
