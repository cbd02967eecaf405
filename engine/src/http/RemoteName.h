// The file name a server suggests: Content-Disposition first, else the URL's last path segment.
#pragma once

#include <string>
#include <string_view>

namespace dlengine {

// The bare name of filename*= (RFC 5987) or filename=; empty when there is none.
std::string nameFromDisposition(std::string_view header);
// The percent-decoded last segment of the URL's path; empty when the path has none.
std::string nameFromUrl(std::string_view url);

}  // namespace dlengine
