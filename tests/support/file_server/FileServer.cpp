/*
 * Serves files over an httplib server on loopback with a pool of 48 threads. serve(), redirect()
 * and fail() each store a fresh shared Route under a path. handle() applies the connection limit;
 * respond() then looks up the route, counts the request and picks one reply: a redirect, a
 * failure, a busy 503, a missized 206, or a content provider that streams from memory or disk with
 * optional lies, cuts and throttling. Fault counters are atomics spent one per reply, while
 * requests and times are guarded by mutex_. With a hang-up limit, a ConnectionGate calls admit()
 * and release() once per TCP connection; otherwise handle() calls them once per request.
 */
#include "FileServer.h"

#include "ConnectionGate.h"

#include <httplib.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>

namespace testsupport {

namespace {

// Throttled replies use smaller chunks, so the sleep after each one is shorter.
constexpr size_t chunk = 64 * 1024;
constexpr size_t throttledChunk = 16 * 1024;

std::string gzipped(const std::string& data) {
    z_stream z{};
    // 15 + 16 window bits make zlib write a gzip header and trailer rather than a zlib wrapper.
    constexpr int gzipWindow = 15 + 16;
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, gzipWindow, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw std::runtime_error("file server: no gzip");
    }
    // deflateBound() leaves enough room for one Z_FINISH call to finish the stream, and total_out
    // then gives the real length.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

FileServer::FileServer() : server_(std::make_unique<httplib::Server>()) {
    server_->set_keep_alive_timeout(1);
    // More workers than the most connections a client opens, so none waits for a worker.
    server_->new_task_queue = [] { return new httplib::ThreadPool(48); };
    server_->Get(R"(/.*)",
                 [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("file server: cannot bind");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FileServer::~FileServer() {
    // The gate goes first, so its relay threads end while the server behind them still answers.
    gate_.reset();
    server_->stop();
    thread_.join();
}

void FileServer::serve(const std::string& path, ServedFile file) {
    // The fault counts are copied into atomics so that concurrent replies each spend one. A new
    // Route also restarts the path's request, byte and time counts.
    auto route = std::make_shared<Route>();
    route->lies = file.lies;
    route->cuts = file.cuts;
    route->busy = file.busy;
    route->missized = file.missized;
    route->file = std::move(file);
    std::lock_guard lock(mutex_);
    routes_[path] = route;
}

void FileServer::redirect(const std::string& from, const std::string& to) {
    auto route = std::make_shared<Route>();
    route->redirectTo = to;
    std::lock_guard lock(mutex_);
    routes_[from] = route;
}

void FileServer::fail(const std::string& path, int status) {
    auto route = std::make_shared<Route>();
    // A nonzero failStatus answers every request to this path with that status.
    route->failStatus = status;
    std::lock_guard lock(mutex_);
    routes_[path] = route;
}

std::string FileServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

int FileServer::port() const {
    // After a hang-up limit, the relay's port is used, so clients go through the gate.
    return gate_ ? gate_->port() : port_;
}

int FileServer::requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = routes_.find(path);
    return it == routes_.end() ? 0 : it->second->requests;
}

int64_t FileServer::bytesServed(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = routes_.find(path);
    return it == routes_.end() ? 0 : it->second->bytes.load();
}

std::vector<std::chrono::steady_clock::time_point> FileServer::requestTimes(
    const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = routes_.find(path);
    return it == routes_.end() ? std::vector<std::chrono::steady_clock::time_point>{}
                               : it->second->times;
}

int FileServer::staleIfRanges(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = routes_.find(path);
    return it == routes_.end() ? 0 : it->second->staleIfRanges.load();
}

std::string FileServer::pattern(size_t size, unsigned seed) {
    // The same seed always gives the same bytes, taken from the low byte of each generator output.
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (char& c : out) {
        c = static_cast<char>(gen() & 0xff);
    }
    return out;
}

void FileServer::limitConnections(int limit, Refusal refusal, int retryAfter) {
    refusal_ = refusal;
    retryAfter_ = retryAfter;
    // limit_ is set last, so a handler that sees the new limit also sees the new refusal. Once
    // made, the gate stays even if the limit is lifted or the refusal changes.
    limit_ = limit;
    if (refusal == Refusal::hangUp && !gate_) {
        gate_ = std::make_unique<ConnectionGate>(
            port_, [this] { return admit(); }, [this] { release(); });
    }
}

// A place is taken only while under the limit. A failed compare_exchange reloads open, so the
// check runs again against the current count. With limit 2 and open 2, the request is refused.
// most_ is then raised to open + 1 by a max loop.
bool FileServer::admit() {
    const int limit = limit_;
    int open = open_;
    do {
        if (limit > 0 && open >= limit) {
            ++refused_;
            return false;
        }
    } while (!open_.compare_exchange_weak(open, open + 1));
    int most = most_;
    while (open + 1 > most && !most_.compare_exchange_weak(most, open + 1)) {
    }
    return true;
}

void FileServer::release() {
    --open_;
}

void FileServer::handle(const httplib::Request& req, httplib::Response& res) {
    // For busy and tooMany, places are counted per request here; for a hang-up limit the gate
    // counts per connection.
    if (limit_ > 0 && refusal_ != Refusal::hangUp && !admit()) {
        // This keeps a Range header in the request from turning the refusal into a partial reply.
        const_cast<httplib::Request&>(req).ranges.clear();  // the refusal itself
        res.status = refusal_ == Refusal::busy ? 503 : 429;
        res.set_header("Retry-After", std::to_string(retryAfter_));
        res.set_content("too many connections", "text/plain");
        return;
    }
    const bool counted = limit_ > 0 && refusal_ != Refusal::hangUp;
    respond(req, res);
    if (!counted) {
        return;
    }
    // With no provider the body is already complete, so the place is freed now. Otherwise the
    // releaser frees it when httplib is done with the provider.
    if (!res.content_provider_) {
        release();
        return;
    }
    // The place is held until the body is sent or the connection broke.
    res.content_provider_resource_releaser_ = [this](bool) { release(); };
}

void FileServer::respond(const httplib::Request& req, httplib::Response& res) {
    std::shared_ptr<Route> route;
    int served = 0;
    {
        std::lock_guard lock(mutex_);
        const auto it = routes_.find(req.path);
        if (it == routes_.end()) {
            res.status = 404;
            return;
        }
        route = it->second;
        // served is this request's 0-based index. With failAfter 2, requests 0 and 1 are served
        // and 2 onward get 500.
        served = route->requests++;
        route->times.push_back(std::chrono::steady_clock::now());
    }
    if (!route->redirectTo.empty()) {
        res.set_redirect(route->redirectTo);
        return;
    }
    const ServedFile& file = route->file;
    if (route->failStatus != 0 || (file.failAfter >= 0 && served >= file.failAfter)) {
        const_cast<httplib::Request&>(req).ranges.clear();  // the failure itself, not a range of it
        res.status = route->failStatus != 0 ? route->failStatus : 500;
        res.set_content("failure", "text/plain");
        return;
    }
    // fetch_sub returns the old value. With busy 2, the first two requests see 2 and 1 and get
    // 503; the third sees 0 and is served. Later values stay below 1.
    if (route->busy.fetch_sub(1) > 0) {
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = 503;
        res.set_header("Retry-After", std::to_string(file.busyRetryAfter));
        res.set_content("busy", "text/plain");
        return;
    }
    if (!file.disposition.empty()) {
        res.set_header("Content-Disposition", file.disposition);
    }
    size_t size = file.content.size();
    std::shared_ptr<std::ifstream> disk;
    if (!file.source.empty()) {
        // The size is read from disk on each request.
        size = std::filesystem::file_size(file.source);
        disk = std::make_shared<std::ifstream>(file.source, std::ios::binary);
    }
    if (!file.etag.empty()) {
        res.set_header("ETag", file.etag);
    }
    if (!file.lastModified.empty()) {
        res.set_header("Last-Modified", file.lastModified);
    }
    // The request object is the server's own; what its ranges say is what is sent.
    auto& ranges = const_cast<httplib::Request&>(req).ranges;
    const std::string ifRange = req.get_header_value("If-Range");
    // If-Range matching either the etag or lastModified counts as the same version. Without the
    // header nothing is stale.
    const bool otherVersion = file.ifRange && req.has_header("If-Range") && ifRange != file.etag &&
                              ifRange != file.lastModified;
    if (otherVersion) {
        ++route->staleIfRanges;
    }
    if (file.ranges && size > 0) {
        res.set_header("Accept-Ranges", "bytes");
    }
    if (!file.ranges || size == 0 || otherVersion) {
        ranges.clear();  // a whole-body reply
        res.status = 200;
    }
    if (size == 0) {
        res.set_content("", "application/octet-stream");
        return;
    }
    // This applies only to a single range that is not one byte, and only to in-memory content,
    // since respondMissized() reads file.content. Short-circuiting spends the counter only when
    // these conditions hold; a false return still spends it.
    if (ranges.size() == 1 && ranges[0].second != ranges[0].first && disk == nullptr &&
        route->missized.fetch_sub(1) > 0 && respondMissized(file, req, res)) {
        return;
    }
    if (ranges.size() == 1 && ranges[0].second != ranges[0].first && route->lies.fetch_sub(1) > 0) {
        // httplib builds Content-Range from the shifted range: bytes=1000-1999 with lieBy 10 is
        // sent as 1010-1999.
        ranges[0].first += file.lieBy;
    }
    int64_t cutAfter = -1;
    // An open range or a whole body gives size minus the start; otherwise last - first + 1. For a
    // 5000-byte file, bytes=1000- gives 4000 and bytes=0-99 gives 100.
    const int64_t replySize = ranges.empty() || ranges[0].second < 0
                                  ? static_cast<int64_t>(size) -
                                        std::max<int64_t>(ranges.empty() ? 0 : ranges[0].first, 0)
                                  : ranges[0].second - ranges[0].first + 1;
    // A cut is spent only on a reply larger than cutAfter.
    if (replySize > file.cutAfter && route->cuts.fetch_sub(1) > 0) {
        cutAfter = file.cutAfter;
    }
    const int64_t rate = file.bytesPerSecond;
    auto sent = std::make_shared<int64_t>(0);
    res.set_content_provider(
        size, "application/octet-stream",
        [route, disk, rate, cutAfter, sent](size_t offset, size_t length, httplib::DataSink& sink) {
            if (cutAfter >= 0 && *sent >= cutAfter) {
                // httplib then gives up on the reply, so the client gets fewer bytes than were
                // announced.
                return false;  // drops the connection
            }
            size_t n = std::min(length, rate > 0 ? throttledChunk : chunk);
            if (cutAfter >= 0) {
                // The last chunk is capped to end exactly at cutAfter. With cutAfter 100000 and no
                // throttling, 65536 bytes are sent, then 34464, then the connection drops.
                n = std::min(n, static_cast<size_t>(cutAfter - *sent));
            }
            *sent += static_cast<int64_t>(n);
            if (disk) {
                std::string buf(n, '\0');
                // The stream is shared by every call for this reply, so it seeks to the offset
                // given each time.
                disk->seekg(static_cast<std::streamoff>(offset));
                disk->read(buf.data(), static_cast<std::streamsize>(n));
                sink.write(buf.data(), n);
            } else {
                sink.write(route->file.content.data() + offset, n);
            }
            route->bytes += static_cast<int64_t>(n);
            if (rate > 0) {
                // Sleeps n / rate seconds: 16384 bytes at 32768 bytes a second is half a second.
                std::this_thread::sleep_for(
                    std::chrono::microseconds(static_cast<int64_t>(n) * 1'000'000 / rate));
            }
            return true;
        });
}

bool FileServer::respondMissized(const ServedFile& file, const httplib::Request& req,
                                 httplib::Response& res) {
    auto& ranges = const_cast<httplib::Request&>(req).ranges;
    const auto size = static_cast<int64_t>(file.content.size());
    const int64_t first = ranges[0].first;
    // An open range runs to the end, and the last byte is clamped to the file. A start past that
    // returns false, and the normal reply follows.
    const int64_t last = ranges[0].second < 0 ? size - 1 : std::min(ranges[0].second, size - 1);
    if (first < 0 || first > last) {
        return false;
    }
    const std::string range =
        file.content.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
    // With ranges cleared, Content-Range is written by hand. bytes=0-999 of a 5000-byte file gives
    // "bytes 0-999/5000", with a gzipped body or a 5096-byte one.
    ranges.clear();  // the reply below is sent as it stands
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                        "/" + std::to_string(size));
    const std::string more = range + FileServer::pattern(4096, 7);
    switch (file.missize) {
        case ServedFile::Missize::gzip:
            res.set_header("Content-Encoding", "gzip");
            res.set_content(gzipped(range), "application/octet-stream");
            break;
        case ServedFile::Missize::longer:
            res.set_content(more, "application/octet-stream");
            break;
        case ServedFile::Missize::longerChunked:
            res.set_chunked_content_provider(
                "application/octet-stream", [more](size_t offset, httplib::DataSink& sink) {
                    if (offset >= more.size()) {
                        sink.done();
                        return true;
                    }
                    const size_t n = std::min(chunk, more.size() - offset);
                    sink.write(more.data() + offset, n);
                    return true;
                });
            break;
    }
    return true;
}

}  // namespace testsupport
