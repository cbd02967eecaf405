/*
 * Claims http and https links for libcurl. Resolving a link goes to HttpProbe, and each download
 * gets a new HttpTransfer. Construction runs libcurl's process-wide init.
 */
#include "http/HttpBackend.h"

#include <algorithm>
#include <cctype>

#include "http/CurlEasy.h"
#include "http/HttpProbe.h"
#include "http/HttpTransfer.h"

namespace dlengine {

HttpBackend::HttpBackend() {
    CurlEasy::globalInit();
}

bool HttpBackend::handles(const model::Request& req) const {
    // Without "://", substr takes the whole URL, so the explicit find check below is what refuses
    // such links. The scheme is compared in lower case.
    std::string scheme = req.url.substr(0, req.url.find("://"));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return req.url.find("://") != std::string::npos && (scheme == "http" || scheme == "https");
}

model::Resource HttpBackend::resolve(const model::Request& req, const BackendSettings& settings) {
    return HttpProbe::resolve(req, settings);
}

std::unique_ptr<Transfer> HttpBackend::open(const TransferSpec& spec) {
    return std::make_unique<HttpTransfer>(spec);
}

}  // namespace dlengine
