/*
 * Fetches one http(s) URL into memory. `get` checks the scheme, sets the redirect limit, timeout,
 * size cap and accepted encodings on a `CurlEasy`, and runs it. A `Sink` collects the body and
 * refuses bytes past the cap. An overflow or a curl error becomes an `EngineError`; otherwise the
 * status, body and content type are returned, whatever the status.
 */
#include "http/ProxyFetch.h"

#include <cctype>

#include "EngineError.h"
#include "http/CurlEasy.h"

namespace dlengine {

namespace {

struct Sink {
    size_t limit;
    std::string body;
    bool overflow = false;

    // Returning 0 instead of `len` makes libcurl abort the transfer. The flag lets `get` report
    // that as a size problem. Example: limit 10, body 8, chunk 4 gives 12 > 10, so the transfer
    // stops and the body stays at 8 bytes.
    static size_t onData(char* data, size_t size, size_t count, void* self) {
        auto& s = *static_cast<Sink*>(self);
        const size_t len = size * count;
        if (s.body.size() + len > s.limit) {
            s.overflow = true;
            return 0;
        }
        try {
            s.body.append(data, len);  // no exception may cross libcurl's frames
        } catch (const std::exception&) {
            s.overflow = true;
            return 0;
        }
        return len;
    }
};

bool isWebUrl(const std::string& url) {
    // `substr` past the end just gives a shorter string, so a URL like "http" fails the comparison
    // instead of throwing.
    const auto lower = [&](size_t n) {
        std::string s = url.substr(0, n);
        for (char& c : s) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return s;
    };
    return lower(7) == "http://" || lower(8) == "https://";
}

}  // namespace

ProxyReply ProxyFetch::get(const std::string& url, const BackendSettings& settings,
                           size_t maxBody) {
    if (!isWebUrl(url)) {
        throw EngineError("only http and https URLs are fetched");
    }
    CurlEasy easy;
    Sink sink{maxBody, {}, false};
    easy.configure(url, settings, maxRedirects);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, timeoutSeconds);
    curl_easy_setopt(easy.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBody));
    // An empty string accepts every encoding libcurl supports, and the `Sink` then receives
    // decoded bytes.
    curl_easy_setopt(easy.get(), CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &Sink::onData);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
    const CURLcode result = easy.perform(settings.cancelled.get());
    // A refused write also ends with a non-OK code. That is why overflow is checked first, to give
    // the size message rather than the bare curl error.
    if (sink.overflow || result == CURLE_FILESIZE_EXCEEDED) {
        throw EngineError("the reply is larger than " + std::to_string(maxBody) + " bytes");
    }
    if (result != CURLE_OK) {
        throw EngineError(easy.describe(result));
    }
    ProxyReply reply;
    reply.status = easy.responseCode();
    reply.body = std::move(sink.body);
    char* type = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_TYPE, &type);
    // A reply without Content-Type is labelled text/plain.
    reply.contentType = type ? type : "text/plain";
    return reply;
}

}  // namespace dlengine
