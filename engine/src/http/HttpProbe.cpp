#include "http/HttpProbe.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <string>

#include "EngineError.h"
#include "fs/SafePath.h"
#include "http/CurlEasy.h"
#include "http/RemoteName.h"

namespace dlengine {

namespace {

constexpr long maxRedirects = 10;

// Headers of the last response; a redirect starts a new set.
struct Headers {
    std::map<std::string, std::string> fields;

    static size_t onLine(char* data, size_t size, size_t count, void* self) {
        auto& h = *static_cast<Headers*>(self);
        std::string line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0) {
            h.fields.clear();
        }
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string key = line.substr(0, colon);
            std::transform(key.begin(), key.end(), key.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            const auto start = line.find_first_not_of(" \t", colon + 1);
            const auto end = line.find_last_not_of(" \t\r\n");
            h.fields[key] = start == std::string::npos || end < start
                                ? ""
                                : line.substr(start, end - start + 1);
        }
        return size * count;
    }

    std::string get(const std::string& key) const {
        const auto it = fields.find(key);
        return it == fields.end() ? "" : it->second;
    }
};

// The body is not wanted: stop at its first byte.
size_t dropBody(char*, size_t, size_t, void*) {
    return 0;
}

// The complete length of "bytes 0-0/12345"; -1 when unknown.
int64_t totalFromContentRange(const std::string& value) {
    const auto slash = value.rfind('/');
    if (slash == std::string::npos) {
        return -1;
    }
    int64_t total = -1;
    const char* begin = value.data() + slash + 1;
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(begin, end, total);
    return ec == std::errc{} && ptr == end ? total : -1;
}

}  // namespace

model::Resource HttpProbe::resolve(const model::Request& req, const BackendSettings& settings) {
    CurlEasy easy;
    Headers headers;
    easy.configure(req.url, settings, maxRedirects);
    curl_easy_setopt(easy.get(), CURLOPT_RANGE, "0-0");
    // The client waits 60 s for a reply: give up well before, so it hears why.
    curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, &Headers::onLine);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &headers);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &dropBody);
    const CURLcode result = curl_easy_perform(easy.get());
    const long code = easy.responseCode();
    if ((result != CURLE_OK && result != CURLE_WRITE_ERROR) || code == 0) {
        throw EngineError(easy.describe(result));
    }

    model::Resource res;
    if (code == 206) {
        const int64_t total = totalFromContentRange(headers.get("content-range"));
        res.range = total >= 0;
        res.size = std::max<int64_t>(total, 0);
    } else if (code == 416) {
        res.size = 0;  // an empty resource has no byte 0
    } else if (code >= 200 && code < 300) {
        curl_off_t length = -1;
        curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        res.size = std::max<curl_off_t>(length, 0);
    } else {
        throw EngineError("HTTP " + std::to_string(code));
    }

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
