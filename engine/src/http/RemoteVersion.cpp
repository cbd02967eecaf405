#include "http/RemoteVersion.h"

#include "http/ResponseHeaders.h"

namespace dlengine {

RemoteVersion RemoteVersion::of(const ResponseHeaders& headers) {
    return RemoteVersion{headers.get("etag"), headers.get("last-modified")};
}

bool RemoteVersion::differs(const RemoteVersion& other) const {
    return (!etag.empty() && !other.etag.empty() && etag != other.etag) ||
           (!lastModified.empty() && !other.lastModified.empty() &&
            lastModified != other.lastModified);
}

std::string RemoteVersion::ifRange() const {
    // A weak ETag is not allowed in If-Range.
    if (!etag.empty() && etag.rfind("W/", 0) != 0) {
        return etag;
    }
    return lastModified;
}

model::Json RemoteVersion::toJson() const {
    return model::Json{{"etag", etag}, {"lastModified", lastModified}};
}

RemoteVersion RemoteVersion::fromJson(const model::Json& j) {
    RemoteVersion v;
    if (j.is_object()) {
        v.etag = j.value("etag", std::string());
        v.lastModified = j.value("lastModified", std::string());
    }
    return v;
}

}  // namespace dlengine
