// An HTTP server on 127.0.0.1 that serves files from memory or disk, with byte ranges on or
// off, redirects, failures and throttling, and counts the requests of each path.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace testsupport {

struct ServedFile {
    std::string content;
    std::filesystem::path source;  // read from here instead of content when set
    bool ranges = true;
    std::string disposition;     // Content-Disposition value; none when empty
    int64_t bytesPerSecond = 0;  // 0: as fast as it goes
    int failAfter = -1;          // from this request on (0-based) answer 500; -1: never
    std::string etag;            // sent with every reply; If-Range is checked against it
    bool ifRange = true;         // false: ranges are served whatever If-Range says
    // Faults of the next so many replies. A lie starts a ranged reply (of more than one byte)
    // lieBy bytes after what was asked, and says so in Content-Range; a cut closes the
    // connection once cutAfter bytes of a reply larger than that are sent.
    int lies = 0;
    int64_t lieBy = 0;
    int cuts = 0;
    int64_t cutAfter = 0;

    static ServedFile bytes(std::string content) {
        ServedFile f;
        f.content = std::move(content);
        return f;
    }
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

    std::string url(const std::string& path) const;
    int port() const { return port_; }
    int requests(const std::string& path) const;
    int64_t bytesServed(const std::string& path) const;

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
    };
    void handle(const httplib::Request& req, httplib::Response& res);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Route>> routes_;
};

}  // namespace testsupport
