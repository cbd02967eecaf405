/*
 * Asks the server for byte 0 only and discards the body, learning size, range support and a file
 * name from the status and headers. A 206 takes its size from the Content-Range total. A 416 means
 * an empty resource. Any other 2xx uses Content-Length, and every other status throws. The name
 * comes from the headers or URLs and is always sanitised, with "download" as the last resort.
 */
#include "http/HttpProbe.h"

#include <algorithm>
#include <string>

#include "EngineError.h"
#include "fs/SafePath.h"
#include "http/CurlEasy.h"
#include "http/RemoteName.h"
#include "http/ResponseHeaders.h"

namespace dlengine {

namespace {

constexpr long maxRedirects = 10;

// The body is not wanted: stop at its first byte.
size_t dropBody(char*, size_t, size_t, void*) {
    // Returning 0 makes libcurl stop with CURLE_WRITE_ERROR, which resolve accepts as a normal
    // end.
    return 0;
}

}  // namespace

model::Resource HttpProbe::resolve(const model::Request& req, const BackendSettings& settings) {
    CurlEasy easy;
    ResponseHeaders headers;
    easy.configure(req.url, settings, maxRedirects);
    curl_easy_setopt(easy.get(), CURLOPT_RANGE, "0-0");
    // The client waits 60 s for a reply: give up well before, so it hears why.
    curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, &ResponseHeaders::onLine);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &headers);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &dropBody);
    const CURLcode result = easy.perform(settings.cancelled.get());
    const long code = easy.responseCode();
    // A code of 0 means no HTTP answer arrived at all.
    if ((result != CURLE_OK && result != CURLE_WRITE_ERROR) || code == 0) {
        throw EngineError(easy.describe(result));
    }

    model::Resource res;
    if (code == 206) {
        const auto range = ContentRange::parse(headers.get("content-range"));
        // A 206 whose Content-Range has no usable total counts as no range support, with size 0.
        res.range = range && range->total >= 0;
        res.size = res.range ? range->total : 0;
    } else if (code == 416) {
        res.size = 0;  // an empty resource has no byte 0
    } else if (code >= 200 && code < 300) {
        curl_off_t length = -1;
        curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // An unknown length (-1) becomes size 0.
        res.size = std::max<curl_off_t>(length, 0);
    } else {
        throw EngineError("HTTP " + std::to_string(code));
    }

    // The order is Content-Disposition, then the URL after redirects, then the requested URL.
    std::string name = nameFromDisposition(headers.get("content-disposition"));
    if (name.empty()) {
        name = nameFromUrl(easy.effectiveUrl());
    }
    if (name.empty()) {
        name = nameFromUrl(req.url);
    }
    res.name = sanitizeName(name.empty() ? "download" : name);
    res.files.push_back(model::FileInfo{"", res.name, res.size,
                                        model::Request{req.url, std::nullopt, std::nullopt}});
    return res;
}

}  // namespace dlengine
