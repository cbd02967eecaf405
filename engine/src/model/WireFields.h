// Strict field readers shared by every wire record. "required" fails on an absent key or a
// value of the wrong type; "optional" gives the fallback for an absent key or null and still
// fails on a wrong type. Integers take any JSON number, a fraction truncated toward zero.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Json.h"

namespace dlengine::model::wire {

const Json& requiredObject(const Json& j, std::string_view key);
// Null when the key is absent or null; else the object.
const Json* optionalObject(const Json& j, std::string_view key);

std::string requiredText(const Json& j, std::string_view key);
std::string optionalText(const Json& j, std::string_view key, std::string_view fallback = {});
std::optional<std::string> maybeText(const Json& j, std::string_view key);

int64_t requiredInt(const Json& j, std::string_view key);
int64_t optionalInt(const Json& j, std::string_view key, int64_t fallback);

bool requiredBool(const Json& j, std::string_view key);
bool optionalBool(const Json& j, std::string_view key, bool fallback);

std::vector<std::string> requiredTextList(const Json& j, std::string_view key);
std::vector<int64_t> optionalIntList(const Json& j, std::string_view key);

// Checks that j itself is an object; what names the record in the error.
void expectObject(const Json& j, std::string_view what);

// ISO-8601 date-time text, with or without fractional seconds and zone offset.
std::string requiredDateTime(const Json& j, std::string_view key);
std::optional<std::string> maybeDateTime(const Json& j, std::string_view key);
bool isDateTime(std::string_view text);

}  // namespace dlengine::model::wire
