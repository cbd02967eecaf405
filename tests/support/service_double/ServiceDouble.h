#pragma once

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

// A stand-in for the search service: an HTTP server on 127.0.0.1 (an ephemeral port) that
// answers each method and path with scripted replies and records every request it receives.
class ServiceDouble {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
    };

    struct Request {
        std::string method;
        std::string path;
        std::multimap<std::string, std::string> query;
        // Header names in lower case, as HTTP treats them case-insensitively. A header sent
        // with an empty value is not recorded: the HTTP parser drops it.
        std::multimap<std::string, std::string> headers;
        std::string body;

        // The first value of a header, or nullptr when the request did not carry it.
        const std::string* header(const std::string& name) const;
        const std::string* queryValue(const std::string& name) const;
    };

    ServiceDouble();
    ~ServiceDouble();
    ServiceDouble(const ServiceDouble&) = delete;
    ServiceDouble& operator=(const ServiceDouble&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>", the root that a base-URL probe asks.
    std::string root() const;
    // root() + "/api", what the client takes as its base URL.
    std::string apiUrl() const;

    // Queues a reply for method and path; requests take the queued replies in turn and the
    // last one keeps answering. An unscripted path answers 404 with an empty body.
    void script(const std::string& method, const std::string& path, Reply reply);
    // Drops every scripted reply and every recorded request.
    void clear();

    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string& method, const std::string& path) const;

private:
    Reply take(const std::string& method, const std::string& path);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, std::vector<Reply>> m_script;
    std::vector<Request> m_requests;
};
