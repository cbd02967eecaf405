#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

// A stand-in for a service the client talks to (the search service, the engine's local API): an
// HTTP server on a loopback address (127.0.0.1 unless told another, an ephemeral port) that
// answers each method and path with scripted replies and records every request it receives.
class ServiceDouble {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        bool stall = false;         // hold the answer back until release(), stop() or 20 s
        std::string location = {};  // sent as the Location header when not empty
        // A body that never ends: `body` sent again and again, `chunkPauseMs` apart, until the
        // client leaves or the double stops.
        bool endless = false;
        int chunkPauseMs = 0;
    };

    struct Request {
        std::string method;
        std::string path;
        std::string target;  // path and query exactly as sent
        std::multimap<std::string, std::string> query;
        // Header names in lower case, as HTTP treats them case-insensitively. A header sent
        // with an empty value is not recorded: the HTTP parser drops it.
        std::multimap<std::string, std::string> headers;
        std::string body;

        // The first value of a header, or nullptr when the request did not carry it.
        const std::string* header(const std::string& name) const;
        const std::string* queryValue(const std::string& name) const;
    };

    // `host` is a loopback address: 127.0.0.2 stands for another host than 127.0.0.1.
    explicit ServiceDouble(const std::string& host = "127.0.0.1");
    ~ServiceDouble();
    ServiceDouble(const ServiceDouble&) = delete;
    ServiceDouble& operator=(const ServiceDouble&) = delete;

    int port() const { return m_port; }
    // "http://<host>:<port>", the root that a base-URL probe asks.
    std::string root() const;
    // root() + "/api", what the client takes as its base URL.
    std::string apiUrl() const;

    // Queues a reply for method and path; requests take the queued replies in turn and the
    // last one keeps answering. An unscripted path gets the fallback reply. A path with a query
    // ("/api/detail/?id=3") answers, before the bare path, the requests that carry each of its
    // parameters with that value.
    void script(const std::string& method, const std::string& path, Reply reply);
    // The answer to every unscripted method and path; 404 with an empty body until set.
    void scriptFallback(Reply reply);
    // Lets stalled answers go.
    void release();
    // Stops serving now; the port refuses connections afterwards.
    void stop();
    // Drops every scripted reply and every recorded request.
    void clear();

    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string& method, const std::string& path) const;
    // The latest request, or an empty one when none came.
    Request last() const;

private:
    Reply take(const std::string& method, const std::string& path,
               const std::multimap<std::string, std::string>& query);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::string m_host;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
    Reply m_fallback{404, {}, {}, false};
    std::map<std::pair<std::string, std::string>, std::vector<Reply>> m_script;
    std::vector<Request> m_requests;
};
