// The envelope of every local API reply but the proxy's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/Json.h"

namespace dlengine::model {

struct Result {
    int64_t code = 0;  // 0: success
    std::optional<std::string> msg;
    std::optional<Json> data;

    static Result ok(Json data = nullptr);
    static Result failure(std::string message, int64_t code = 1);
    // The wire text of ok(data) is okHead, data as JSON text, then okTail.
    static constexpr std::string_view okHead = R"({"code":0,"msg":"","data":)";
    static constexpr std::string_view okTail = "}";
};

// Wire form: "code", "msg", "data", absent values as null.
void to_json(Json& j, const Result& r);
void to_json(Json& j, Result&& r);  // moves the data instead of copying a large list
void from_json(const Json& j, Result& r);

}  // namespace dlengine::model
