/*
 * Wraps one libcurl easy handle. Construction runs the process-wide init once and points libcurl's
 * detailed error text at error_. configure then sets the options every call shares. perform runs
 * the transfer either directly or, when given a cancel flag, inside a private multi handle that
 * checks the flag between polls. The object owns the header list, because libcurl keeps only a
 * pointer to it. After perform, responseCode, effectiveUrl and describe read the outcome.
 */
#include "http/CurlEasy.h"

#include <mutex>
#include <new>

namespace dlengine {

// The comma operator makes globalInit run before curl_easy_init inside the initialiser. A null
// handle is reported as bad_alloc.
CurlEasy::CurlEasy() : handle_((globalInit(), curl_easy_init())) {
    if (handle_ == nullptr) {
        throw std::bad_alloc();
    }
    // libcurl fills error_ when a transfer fails, and describe prefers that text.
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);
}

CurlEasy::~CurlEasy() {
    curl_easy_cleanup(handle_);
    curl_slist_free_all(headers_);
}

void CurlEasy::setHeaders(const std::vector<std::string>& lines) {
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        // If an append fails, the partial list is freed and the handle keeps its previous headers.
        if (grown == nullptr) {
            curl_slist_free_all(list);
            throw std::bad_alloc();
        }
        list = grown;
    }
    // The new list is installed before the old one is freed, so the handle never points at freed
    // memory.
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, list);
    curl_slist_free_all(headers_);
    headers_ = list;
}

void CurlEasy::globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void CurlEasy::configure(const std::string& url, const BackendSettings& settings,
                         long maxRedirects) {
    curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // With maxRedirects 0, no redirect is followed and the 3xx answer itself is the response.
    curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, 30L);
    // A removal or cleanup leaves a name lookup that has not answered to its thread instead of
    // waiting for it: a pause or a stop must not wait on the network.
    curl_easy_setopt(handle_, CURLOPT_QUICK_EXIT, 1L);
    if (!settings.userAgent.empty()) {
        curl_easy_setopt(handle_, CURLOPT_USERAGENT, settings.userAgent.c_str());
    }
    if (settings.proxy) {
        curl_easy_setopt(handle_, CURLOPT_PROXY, settings.proxy->c_str());
        if (!settings.proxyUser.empty()) {
            curl_easy_setopt(handle_, CURLOPT_PROXYUSERPWD, settings.proxyUser.c_str());
        }
    }
}

CURLcode CurlEasy::perform(const std::atomic<bool>* cancelled) {
    if (cancelled == nullptr) {
        return curl_easy_perform(handle_);
    }
    // Once a cancel flag is given, polls of at most 100 ms let the loop see the flag at least
    // every tenth of a second.
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) {
        throw std::bad_alloc();
    }
    curl_multi_add_handle(multi, handle_);
    // This value stays when cancellation ends the loop before libcurl reports the transfer done.
    // describe turns it into "the engine is stopping".
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    for (int running = 1; running > 0 && !*cancelled;) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running > 0) {
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) {
            result = msg->data.result;
        }
    }
    // The easy handle is taken out before cleanup, so it can be reused or cleaned up on its own.
    curl_multi_remove_handle(multi, handle_);
    curl_multi_cleanup(multi);
    return result;
}

long CurlEasy::responseCode() const {
    long code = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

std::string CurlEasy::effectiveUrl() const {
    char* url = nullptr;
    curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &url);
    return url ? url : "";
}

std::string CurlEasy::describe(CURLcode result) const {
    if (result == CURLE_ABORTED_BY_CALLBACK) {
        return "the engine is stopping";
    }
    // A finished request whose status is 400 or above is also treated as an HTTP error, as happens
    // when FAILONERROR is off.
    if (result == CURLE_HTTP_RETURNED_ERROR || (result == CURLE_OK && responseCode() >= 400)) {
        return "HTTP " + std::to_string(responseCode());
    }
    return error_[0] != '\0' ? std::string(error_) : std::string(curl_easy_strerror(result));
}

}  // namespace dlengine
