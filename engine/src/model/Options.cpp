/*
 * Converts task options to and from wire JSON and answers whether extra asks for reclaim. extra is
 * kept as raw JSON of any type and is only looked into by reclaims.
 */
#include "model/Options.h"

#include "model/WireFields.h"

namespace dlengine::model {

void to_json(Json& j, const Options& o) {
    j = Json::object();
    j["name"] = o.name;
    j["path"] = o.path;
    j["selectFiles"] = o.selectFiles;
    if (o.extra) {
        j["extra"] = *o.extra;
    }
}

void from_json(const Json& j, Options& o) {
    wire::expectObject(j, "options");
    o.name = wire::requiredText(j, "name");
    o.path = wire::requiredText(j, "path");
    o.selectFiles = wire::optionalIntList(j, "selectFiles");
    o.extra.reset();
    // Taken as is, of any type, null included, so a null extra is kept and written back as null.
    if (const auto it = j.find("extra"); it != j.end()) {
        o.extra = *it;
    }
}

bool Options::reclaims() const {
    // An extra that is not an object, or a reclaim that is anything but the boolean true, reads as
    // false.
    if (!extra || !extra->is_object()) {
        return false;
    }
    const auto it = extra->find("reclaim");
    return it != extra->end() && it->is_boolean() && it->get<bool>();
}

}  // namespace dlengine::model
