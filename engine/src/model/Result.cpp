/*
 * Builds and converts the reply envelope. ok always sets msg to empty text, matching okHead.
 * failure sets a code and a message. When written, an absent msg or data becomes null.
 */
#include "model/Result.h"

#include "model/WireFields.h"

namespace dlengine::model {

Result Result::ok(Json data) {
    Result r;
    r.msg = "";
    // A null data is left absent, which to_json writes as null anyway.
    if (!data.is_null()) {
        r.data = std::move(data);
    }
    return r;
}

Result Result::failure(std::string message, int64_t code) {
    Result r;
    r.code = code;
    r.msg = std::move(message);
    return r;
}

void to_json(Json& j, const Result& r) {
    // Copies r once and moves out of the copy, so both overloads share one writer.
    to_json(j, Result(r));
}

void to_json(Json& j, Result&& r) {
    j = Json::object();
    j["code"] = r.code;
    j["msg"] = r.msg ? Json(std::move(*r.msg)) : Json(nullptr);
    j["data"] = r.data ? std::move(*r.data) : Json(nullptr);
}

void from_json(const Json& j, Result& r) {
    wire::expectObject(j, "result");
    r.code = wire::requiredInt(j, "code");
    r.msg = wire::maybeText(j, "msg");
    r.data.reset();
    if (const auto it = j.find("data"); it != j.end() && !it->is_null()) {
        r.data = *it;
    }
}

}  // namespace dlengine::model
