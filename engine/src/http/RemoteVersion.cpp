#include "http/RemoteVersion.h"

#include "http/ResponseHeaders.h"
#include "util/Base64.h"

namespace dlengine {

namespace {

// A validator is the server's bytes, which need not be UTF-8: it is stored in base64. States
// stored before that hold it as a plain string.
std::string validator(const model::Json& j, const std::string& key) {
    const auto it = j.find(key + "Base64");
    if (it != j.end() && it->is_string()) {
        return fromBase64(it->get<std::string>()).value_or(std::string());
    }
    return j.value(key, std::string());
}

}  // namespace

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
    return model::Json{{"etagBase64", toBase64(etag)},
                       {"lastModifiedBase64", toBase64(lastModified)}};
}

RemoteVersion RemoteVersion::fromJson(const model::Json& j) {
    RemoteVersion v;
    if (j.is_object()) {
        v.etag = validator(j, "etag");
        v.lastModified = validator(j, "lastModified");
    }
    return v;
}

}  // namespace dlengine
