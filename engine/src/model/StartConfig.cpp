/*
 * Reads the start configuration with a depth-bounded parse, then field by field, throwing
 * WireError at the first fault. The address is split at its last colon into host and port, and
 * brackets are stripped from an IPv6 host. The host must be loopback before storage, storageDir
 * and apiToken are read.
 */
#include "model/StartConfig.h"

#include <charconv>

#include "model/JsonText.h"
#include "model/WireError.h"
#include "model/WireFields.h"

namespace dlengine::model {

namespace {

bool isLoopback(std::string_view host) {
    // Exactly localhost or ::1 passes, as does any host text starting with 127.; other spellings
    // of the IPv6 loopback do not.
    return host == "localhost" || host == "::1" || host.starts_with("127.");
}

}  // namespace

StartConfig StartConfig::parse(std::string_view text) {
    const Json j = parseJsonText(text, "start configuration");
    wire::expectObject(j, "start configuration");
    StartConfig c;
    c.network = wire::optionalText(j, "network", "tcp");
    if (c.network != "tcp") {
        throw WireError("\"network\": only tcp is served");
    }
    const std::string address = wire::requiredText(j, "address");
    // The last colon, so [::1]:8080 splits into [::1] and 8080, while a bare ::1 splits into : and
    // 1 and is then refused as not loopback.
    const auto colon = address.rfind(':');
    if (colon == std::string::npos) {
        throw WireError("\"address\": expected host:port");
    }
    c.host = address.substr(0, colon);
    if (c.host.size() >= 2 && c.host.front() == '[' && c.host.back() == ']') {
        c.host = c.host.substr(1, c.host.size() - 2);
    }
    const std::string_view port = std::string_view(address).substr(colon + 1);
    // The whole port text must be digits within 0 to 65535. An empty port, as in localhost:, or a
    // sign such as +80 fails from_chars.
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), c.port);
    if (ec != std::errc{} || end != port.data() + port.size() || c.port < 0 || c.port > 65535) {
        throw WireError("\"address\": bad port");
    }
    // The API can download to and delete from the user's disk: never offer it to the network.
    if (!isLoopback(c.host)) {
        throw WireError("\"address\": the API listens on a loopback address only");
    }
    c.storage = wire::optionalText(j, "storage");
    c.storageDir = wire::requiredText(j, "storageDir");
    if (c.storageDir.empty()) {
        throw WireError("\"storageDir\": must not be empty");
    }
    c.apiToken = wire::requiredText(j, "apiToken");
    if (c.apiToken.empty()) {
        throw WireError("\"apiToken\": a token is required");
    }
    c.btDiscovery = wire::optionalBool(j, "btDiscovery", true);
    return c;
}

}  // namespace dlengine::model
