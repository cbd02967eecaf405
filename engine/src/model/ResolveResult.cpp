/*
 * Converts a resolve answer to and from wire JSON. An absent id reads as empty text, while res
 * must be a resource object.
 */
#include "model/ResolveResult.h"

#include "model/WireFields.h"

namespace dlengine::model {

void to_json(Json& j, const ResolveResult& r) {
    j = Json::object();
    j["id"] = r.id;
    j["res"] = r.res;
}

void from_json(const Json& j, ResolveResult& r) {
    wire::expectObject(j, "resolve result");
    r.id = wire::optionalText(j, "id");
    r.res = wire::requiredObject(j, "res").get<Resource>();
}

}  // namespace dlengine::model
