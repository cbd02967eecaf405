// An HTTP server on 127.0.0.1 that serves files from memory or disk, with byte ranges on or
// off, redirects, failures, throttling and a limit of connections per client, and counts the
// requests of each path.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace testsupport {

class ConnectionGate;

struct ServedFile {
    std::string content;
    std::filesystem::path source;  // read from here instead of content when set
    bool ranges = true;
    std::string disposition;     // Content-Disposition value; none when empty
    int64_t bytesPerSecond = 0;  // 0: as fast as it goes
    int failAfter = -1;          // from this request on (0-based) answer 500; -1: never
    std::string etag;            // sent with every reply; If-Range is checked against it
    std::string lastModified;    // sent with every reply; If-Range is checked against it too
    bool ifRange = true;         // false: ranges are served whatever If-Range says
    // Faults of the next so many replies. A lie starts a ranged reply (of more than one byte)
    // lieBy bytes after what was asked, and says so in Content-Range; a cut closes the
    // connection once cutAfter bytes of a reply larger than that are sent.
    int lies = 0;
    int64_t lieBy = 0;
    int cuts = 0;
    int64_t cutAfter = 0;
    // The next so many requests are answered 503 with Retry-After: busyRetryAfter seconds.
    int busy = 0;
    int busyRetryAfter = 1;
    // The next so many ranged replies keep their Content-Range but carry another body: the
    // range gzipped (Content-Encoding: gzip), or the range and more, with or without a
    // Content-Length.
    enum class Missize { gzip, longer, longerChunked };
    int missized = 0;
    Missize missize = Missize::gzip;

    static ServedFile bytes(std::string content) {
        ServedFile f;
        f.content = std::move(content);
        return f;
    }
};

// What a server does with a connection beyond its limit.
enum class Refusal {
    busy,     // 503 Service Unavailable with Retry-After
    tooMany,  // 429 Too Many Requests with Retry-After
    hangUp,   // the connection is reset as soon as it is accepted
};

class FileServer {
public:
    FileServer();
    ~FileServer();
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    void serve(const std::string& path, ServedFile file);
    void redirect(const std::string& from, const std::string& to);
    void fail(const std::string& path, int status);
    // At most limit connections at once; the others are refused as said. Retry-After carries
    // retryAfter seconds. 0 lifts the limit. A hang-up limit puts a relay in front: url() and
    // port() name the relay from then on.
    void limitConnections(int limit, Refusal refusal, int retryAfter = 1);

    std::string url(const std::string& path) const;
    int port() const;
    int requests(const std::string& path) const;
    int64_t bytesServed(const std::string& path) const;
    std::vector<std::chrono::steady_clock::time_point> requestTimes(const std::string& path) const;
    // Requests whose If-Range named another version than the one served.
    int staleIfRanges(const std::string& path) const;
    int refused() const { return refused_; }
    int mostConnections() const { return most_; }  // the most open at once

    // Reproducible bytes that show any misplaced range.
    static std::string pattern(size_t size, unsigned seed);

private:
    struct Route {
        ServedFile file;
        std::string redirectTo;
        int failStatus = 0;
        int requests = 0;
        std::atomic<int64_t> bytes{0};
        std::atomic<int> lies{0};
        std::atomic<int> cuts{0};
        std::atomic<int> staleIfRanges{0};
        std::atomic<int> busy{0};
        std::atomic<int> missized{0};
        std::vector<std::chrono::steady_clock::time_point> times;  // of the requests
    };
    void handle(const httplib::Request& req, httplib::Response& res);
    void respond(const httplib::Request& req, httplib::Response& res);
    // A 206 of the asked range whose body does not match it; false when none was asked.
    static bool respondMissized(const ServedFile& file, const httplib::Request& req,
                                httplib::Response& res);
    // A place among the connections, or false when the limit is reached.
    bool admit();
    void release();

    std::unique_ptr<httplib::Server> server_;
    std::unique_ptr<ConnectionGate> gate_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Route>> routes_;
    std::atomic<int> limit_{0};
    std::atomic<Refusal> refusal_{Refusal::busy};
    std::atomic<int> retryAfter_{1};
    std::atomic<int> open_{0};
    std::atomic<int> most_{0};
    std::atomic<int> refused_{0};
};

}  // namespace testsupport
