// One libcurl easy handle with the settings every HTTP(S) call of the engine shares.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "Backend.h"

namespace dlengine {

class CurlEasy {
public:
    CurlEasy();
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    // Once per process; every handle calls it first.
    static void globalInit();

    // http and https only, redirects followed up to maxRedirects, the user agent and proxy.
    void configure(const std::string& url, const BackendSettings& settings, long maxRedirects);

    // Extra request header lines ("Name: value"), kept as long as the handle.
    void setHeaders(const std::vector<std::string>& lines);

    CURL* get() const { return handle_; }
    // curl_easy_perform that gives up within a tenth of a second once cancelled is set.
    CURLcode perform(const std::atomic<bool>* cancelled);

    long responseCode() const;
    std::string effectiveUrl() const;
    // The failure as text: "HTTP 404" or libcurl's message.
    std::string describe(CURLcode result) const;

private:
    CURL* handle_;
    curl_slist* headers_ = nullptr;
    char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace dlengine
