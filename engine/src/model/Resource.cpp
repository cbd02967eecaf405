/*
 * Converts resources and their files to and from wire JSON. A resource's files are read one by one
 * through FileInfo's from_json, and each file may carry a request of its own, read through
 * Request's converters.
 */
#include "model/Resource.h"

#include "model/WireError.h"
#include "model/WireFields.h"

namespace dlengine::model {

void to_json(Json& j, const FileInfo& f) {
    j = Json::object();
    j["path"] = f.path;
    j["name"] = f.name;
    j["size"] = f.size;
    if (f.req) {
        j["req"] = *f.req;
    }
}

void from_json(const Json& j, FileInfo& f) {
    wire::expectObject(j, "file");
    f.path = wire::optionalText(j, "path");
    f.name = wire::requiredText(j, "name");
    // An absent or null size reads as 0, the same as a file known to be empty.
    f.size = wire::optionalInt(j, "size", 0);
    f.req.reset();
    if (const Json* req = wire::optionalObject(j, "req")) {
        f.req = req->get<Request>();
    }
}

void to_json(Json& j, const Resource& r) {
    j = Json::object();
    j["name"] = r.name;
    j["size"] = r.size;
    j["range"] = r.range;
    j["files"] = r.files;
    j["hash"] = r.hash;
}

void from_json(const Json& j, Resource& r) {
    wire::expectObject(j, "resource");
    r.name = wire::optionalText(j, "name");
    r.size = wire::optionalInt(j, "size", 0);
    r.range = wire::optionalBool(j, "range", false);
    const auto files = j.find("files");
    // Checked by hand because no wire reader handles lists of objects. An absent or null files
    // fails, while an empty list is accepted. Each element then goes through FileInfo's from_json,
    // so an element that is not an object also throws WireError.
    if (files == j.end() || !files->is_array()) {
        throw WireError("\"files\": expected a list of objects");
    }
    r.files = files->get<std::vector<FileInfo>>();
    r.hash = wire::optionalText(j, "hash");
}

}  // namespace dlengine::model
