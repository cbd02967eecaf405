// Which version of a remote file a response carries: its ETag and Last-Modified, as the first
// response of a download gave them. Later ranges are only stitched to bytes of the same version.
#pragma once

#include <string>

#include "model/Json.h"

namespace dlengine {

class ResponseHeaders;

struct RemoteVersion {
    std::string etag;
    std::string lastModified;

    static RemoteVersion of(const ResponseHeaders& headers);
    bool known() const { return !etag.empty() || !lastModified.empty(); }
    // True when a validator both carry differs.
    bool differs(const RemoteVersion& other) const;
    // The value for If-Range: the ETag when it is strong, else Last-Modified; empty when neither.
    std::string ifRange() const;

    model::Json toJson() const;
    static RemoteVersion fromJson(const model::Json& j);  // absent or malformed: unknown
};

}  // namespace dlengine
