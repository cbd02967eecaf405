/*
 * Converts a request to and from wire JSON. extra is carried as raw JSON. labels is a flat map
 * from text to text: it is checked value by value on reading and written in the map's sorted key
 * order.
 */
#include "model/Request.h"

#include "model/WireError.h"
#include "model/WireFields.h"

namespace dlengine::model {

void to_json(Json& j, const Request& r) {
    j = Json::object();
    j["url"] = r.url;
    if (r.extra) {
        j["extra"] = *r.extra;
    }
    if (r.labels) {
        Json labels = Json::object();
        for (const auto& [key, value] : *r.labels) {
            labels[key] = value;
        }
        j["labels"] = std::move(labels);
    }
}

void from_json(const Json& j, Request& r) {
    wire::expectObject(j, "request");
    r.url = wire::requiredText(j, "url");
    r.extra.reset();
    // As in Options, extra is copied raw with no type check, null included.
    if (const auto it = j.find("extra"); it != j.end()) {
        r.extra = *it;
    }
    r.labels.reset();
    if (const Json* labels = wire::optionalObject(j, "labels")) {
        std::map<std::string, std::string> out;
        for (const auto& [key, value] : labels->items()) {
            // One value that is not text fails the whole request. A null labels reads as no
            // labels.
            if (!value.is_string()) {
                throw WireError("\"labels\": expected texts as values");
            }
            out[key] = value.get<std::string>();
        }
        r.labels = std::move(out);
    }
}

}  // namespace dlengine::model
