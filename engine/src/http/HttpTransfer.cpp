#include "http/HttpTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "EngineError.h"
#include "fs/SafePath.h"
#include "http/CurlEasy.h"
#include "http/ResponseHeaders.h"

namespace dlengine {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t minPiece = 1 << 20;  // smaller ranges cost more in requests than they gain
// In a row per range, counted again from one whenever a connection brought bytes that stay (a
// stream, which starts again from 0, in a row), before the task fails.
constexpr int maxFailures = 4;
constexpr int maxStartsOver = 3;  // the remote file changed this often since the start
constexpr int maxConnections = 32;
constexpr long maxRedirects = 10;
constexpr auto firstRetryDelay = std::chrono::seconds(1);  // doubles with every failure
constexpr auto idleWait = std::chrono::milliseconds(100);
constexpr auto targetCheckPeriod = std::chrono::seconds(1);

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

int connectionsFor(const TransferSpec& spec) {
    int64_t n = spec.settings.connections;
    if (spec.opts.extra && spec.opts.extra->is_object()) {
        const auto it = spec.opts.extra->find("connections");
        if (it != spec.opts.extra->end() && it->is_number_integer() && it->get<int64_t>() > 0) {
            n = it->get<int64_t>();
        }
    }
    return static_cast<int>(std::clamp<int64_t>(n, 1, maxConnections));
}

Clock::duration retryDelay(int failures) {
    return firstRetryDelay * (1 << std::clamp(failures - 1, 0, 5));
}

// Asking again gets the same answer, unlike a time-out, a throttle or a server error.
bool isFinal(long code) {
    return code >= 400 && code < 500 && code != 408 && code != 429;
}

// The server turned the connection away, most often because it takes only so many from one
// client: a busy or throttle answer, or no answer at all.
bool refusedBy(const CurlEasy& easy, int result) {
    const long code = easy.responseCode();
    if (code == 503 || code == 429) {
        return true;
    }
    return code == 0 && (result == CURLE_COULDNT_CONNECT || result == CURLE_RECV_ERROR ||
                         result == CURLE_SEND_ERROR || result == CURLE_GOT_NOTHING);
}

Clock::duration retryAfter(const CurlEasy& easy) {
    curl_off_t seconds = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RETRY_AFTER, &seconds);
    return std::chrono::seconds(
        std::clamp<curl_off_t>(seconds, 0, HttpTransfer::refusedGiveUp.count()));
}

bool sameText(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

int64_t contentLength(const CurlEasy& easy) {
    curl_off_t length = -1;
    curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length;
}

}  // namespace

struct HttpTransfer::Connection {
    HttpTransfer* owner = nullptr;
    size_t segment = 0;
    bool ranged = false;  // asked for a byte range
    CurlEasy easy;
    ResponseHeaders headers;
    bool checked = false;          // the response was looked at
    bool fatal = false;            // retrying cannot help
    bool refused = false;          // the server took no more connections
    int64_t from = 0;              // where its range began
    int64_t rangeEnd = -1;         // one past the last byte its Content-Range promised
    int64_t received = 0;          // body bytes that came
    bool overran = false;          // more came than the Content-Range said: none is kept
    std::optional<Change> change;  // the remote file is not the one the bytes on disk came from
    std::string failure;
};

HttpTransfer::HttpTransfer(TransferSpec spec, Clock::duration giveUpAfter)
    : spec_(std::move(spec)),
      connections_(connectionsFor(spec_)),
      giveUpAfter_(giveUpAfter),
      allowed_(connections_),
      ranged_(spec_.res.range && spec_.res.size > 0),
      size_(spec_.res.size > 0 ? spec_.res.size : -1) {
    resetPlan();
    if (!spec_.savedState.empty()) {
        const model::Json saved = model::Json::parse(spec_.savedState, nullptr, false);
        try {
            created_ = saved.at("created").get<bool>();
            complete_ = saved.at("complete").get<bool>();
            ranged_ =
                ranged_ && saved.value("ranged", true);  // ranges may have gone in an earlier run
            size_ = saved.value("size", size_);
            version_ = RemoteVersion::fromJson(saved.value("version", model::Json()));
            if (ranged_) {
                plan_ = SegmentPlan::fromJson(saved.at("segments"), size_);
            }
        } catch (const std::exception&) {
            created_ =
                false;  // an unreadable state: start over, and never touch a file not known as ours
            complete_ = false;
            version_ = {};
            resetPlan();
        }
    }
    if (!created_ && !complete_) {
        // The name was chosen free for this task: while nothing is there, it is the task's own,
        // and the engine stores that before the file is made. A task brought back after its
        // store was lost says the file there is its own.
        std::error_code ec;
        created_ = !fs::exists(fs::symlink_status(spec_.target, ec)) ||
                   (spec_.savedState.empty() && spec_.opts.reclaims() &&
                    fs::is_regular_file(fs::symlink_status(spec_.target, ec)));
    }
    downloaded_ = complete_ ? std::max<int64_t>(size_, 0) : ranged_ ? size_ - plan_.remaining() : 0;
}

HttpTransfer::~HttpTransfer() {
    pause();
}

void HttpTransfer::start() {
    std::lock_guard control(control_);
    if (running_) {
        return;
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    {
        std::lock_guard lock(mutex_);
        if (complete_) {
            return;
        }
        error_.clear();
        startsOver_ = 0;
        for (Segment& s : plan_.segments()) {
            s.failures = 0;
            s.refusals = 0;
            s.notBefore = {};
        }
    }
    stop_ = false;
    meter_.reset();
    running_ = true;
    worker_ = std::thread([this] { run(); });
}

void HttpTransfer::pause() {
    std::lock_guard control(control_);
    stop_ = true;
    {
        std::lock_guard lock(mutex_);
        if (multi_ != nullptr) {
            curl_multi_wakeup(multi_);  // the worker sees stop_ now, not at its next poll
        }
    }
    if (worker_.joinable()) {
        worker_.join();
    }
}

TransferProgress HttpTransfer::progress() {
    TransferProgress p;
    p.downloaded = downloaded_;
    p.speed = running_ ? meter_.sample(p.downloaded) : 0;
    std::lock_guard lock(mutex_);
    p.total = size_ >= 0 ? size_ : 0;
    p.complete = complete_;
    p.error = error_;
    return p;
}

std::optional<std::string> HttpTransfer::state() {
    std::lock_guard lock(mutex_);
    model::Json j = model::Json::object();
    j["created"] = created_;
    j["complete"] = complete_;
    j["ranged"] = ranged_;
    j["size"] = size_;
    j["version"] = version_.toJson();
    j["segments"] = plan_.toJson();
    return model::dumpWire(j);
}

std::string HttpTransfer::initialState() {
    return *state();
}

void HttpTransfer::remove(bool withFiles) {
    pause();
    std::lock_guard control(control_);
    std::lock_guard lock(mutex_);
    // Only a file this transfer made is deleted, and only inside the task's folder.
    if (withFiles && created_ && isInside(spec_.target.parent_path(), spec_.target)) {
        std::error_code ec;
        fs::remove(spec_.target, ec);
        created_ = false;
    }
}

void HttpTransfer::run() {
    try {
        openTarget();
        fetch();
    } catch (const std::exception& ex) {
        std::lock_guard lock(mutex_);
        error_ = ex.what();
    } catch (...) {
        std::lock_guard lock(mutex_);
        error_ = "the download failed";
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    running_ = false;
}

void HttpTransfer::resetPlan() {
    plan_ = SegmentPlan::whole(ranged_ ? size_ : -1, connections_, minPiece);
    downloaded_ = 0;
}

void HttpTransfer::openTarget() {
    std::lock_guard lock(mutex_);
    if (!ranged_) {
        resetPlan();  // without ranges there is no resuming
    }
    if (created_) {
        fd_ = ::open(spec_.target.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0 && errno != ENOENT) {
            throw EngineError(systemError("cannot open " + spec_.target.string()));
        }
        struct stat st {};
        if (fd_ >= 0 && (!ranged_ || (::fstat(fd_, &st) == 0 && st.st_size != size_))) {
            if (ranged_) {
                resetPlan();  // the file changed under us: what it holds cannot be trusted
            }
            if (::ftruncate(fd_, ranged_ ? size_ : 0) != 0) {
                throw EngineError(systemError("cannot resize " + spec_.target.string()));
            }
        }
        if (fd_ < 0) {
            created_ = false;  // not made yet, or deleted meanwhile: start over
            resetPlan();
        }
    }
    if (!created_) {
        // Its folder may have gone with an earlier file of this task.
        std::error_code ec;
        fs::create_directories(spec_.target.parent_path(), ec);
        // O_EXCL: a file that appeared at the target after the name was chosen is not ours.
        fd_ = ::open(spec_.target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            throw EngineError(systemError("cannot create " + spec_.target.string()));
        }
        created_ = true;
        if (ranged_ && ::ftruncate(fd_, size_) != 0) {
            throw EngineError(systemError("cannot resize " + spec_.target.string()));
        }
    }
}

std::unique_ptr<HttpTransfer::Connection> HttpTransfer::connect(size_t segment) {
    auto c = std::make_unique<Connection>();
    c->owner = this;
    c->segment = segment;
    c->ranged = ranged_;
    c->from = plan_.segments()[segment].pos;
    CURL* h = c->easy.get();
    c->easy.configure(spec_.req.url, spec_.settings, maxRedirects);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpTransfer::onData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, c.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ResponseHeaders::onLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &c->headers);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    // The bytes on disk must be the file's own, never a compressed form of one range.
    std::vector<std::string> headers{"Accept-Encoding: identity"};
    if (ranged_) {
        const Segment& s = plan_.segments()[segment];
        const std::string range = std::to_string(s.pos) + "-" + std::to_string(s.end - 1);
        curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());  // copied by libcurl
        // A server that has another version now answers with the whole file instead.
        if (const std::string validator = version_.ifRange(); !validator.empty()) {
            headers.push_back("If-Range: " + validator);
        }
    }
    c->easy.setHeaders(headers);
    return c;
}

void HttpTransfer::fetch() {
    CURLM* multi = curl_multi_init();
    {
        std::lock_guard lock(mutex_);
        multi_ = multi;
    }
    std::vector<std::unique_ptr<Connection>> active;
    const auto dropAll = [&] {  // mutex_ held
        for (const auto& c : active) {
            curl_multi_remove_handle(multi, c->easy.get());
            plan_.segments()[c->segment].active = false;
        }
        active.clear();
    };
    bool ok = true;
    lastProgress_ = Clock::now();
    auto lastCheck = Clock::now();
    while (ok && !stop_) {
        if (Clock::now() - lastCheck >= targetCheckPeriod) {
            lastCheck = Clock::now();
            ok = targetThere();
        }
        {
            std::lock_guard lock(mutex_);
            const size_t wanted = ranged_ ? static_cast<size_t>(allowed_) : 1;
            const auto now = Clock::now();
            while (active.size() < wanted) {
                std::optional<size_t> next = plan_.idle(now);
                if (!next && ranged_) {
                    next = plan_.split(minPiece);
                }
                if (!next) {
                    break;
                }
                plan_.segments()[*next].active = true;
                active.push_back(connect(*next));
                curl_multi_add_handle(multi, active.back()->easy.get());
            }
            if (active.empty() && plan_.finished()) {
                break;
            }
        }
        if (active.empty()) {
            std::this_thread::sleep_for(idleWait);  // what is left waits for its retry
            continue;
        }
        int still = 0;
        curl_multi_perform(multi, &still);
        std::optional<Change> change;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) {
                continue;
            }
            const auto it = std::find_if(active.begin(), active.end(), [&](const auto& c) {
                return c->easy.get() == msg->easy_handle;
            });
            ok = finish(**it, msg->data.result) && ok;
            if ((*it)->refused) {
                // Go on with the connections the server keeps taking. While they bring bytes,
                // the refused range waits for one of them, not for a connection of its own.
                allowed_ = std::clamp(static_cast<int>(active.size()) - 1, 1, allowed_);
                if (std::any_of(active.begin(), active.end(),
                                [&](const auto& other) { return other->checked; })) {
                    std::lock_guard lock(mutex_);
                    plan_.segments()[(*it)->segment].notBefore = {};
                }
            }
            if ((*it)->change) {
                change = (*it)->change;
            }
            curl_multi_remove_handle(multi, (*it)->easy.get());
            active.erase(it);
        }
        if (ok && change) {
            std::lock_guard lock(mutex_);
            dropAll();
            ok = startOver(*change);
        } else if (ok && !active.empty()) {
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(idleWait.count()), nullptr);
        }
    }
    // Done means the bytes are in the file the user finds at the target.
    const bool there = ok && !stop_ && targetThere();
    std::lock_guard lock(mutex_);
    dropAll();
    multi_ = nullptr;
    curl_multi_cleanup(multi);
    if (there && plan_.finished()) {
        complete_ = true;
    }
}

bool HttpTransfer::targetThere() {
    struct stat open {};
    struct stat named {};
    if (::fstat(fd_, &open) == 0 && open.st_nlink > 0 &&
        ::stat(spec_.target.c_str(), &named) == 0 && named.st_dev == open.st_dev &&
        named.st_ino == open.st_ino) {
        return true;
    }
    std::lock_guard lock(mutex_);
    error_ =
        "the file " + spec_.target.string() + " is missing: it was removed while it downloaded";
    return false;
}

bool HttpTransfer::startOver(const Change& change) {
    if (++startsOver_ > maxStartsOver) {
        error_ = "the file changed on the server while it was downloaded";
        return false;
    }
    ranged_ = change.ranged && change.size > 0;
    size_ = change.size;
    version_ = {};
    resetPlan();
    if (::ftruncate(fd_, ranged_ ? size_ : 0) != 0) {
        error_ = systemError("cannot resize " + spec_.target.string());
        return false;
    }
    return true;
}

bool HttpTransfer::finish(Connection& c, int result) {
    std::lock_guard lock(mutex_);
    Segment& s = plan_.segments()[c.segment];
    s.active = false;
    if (c.ranged && c.easy.responseCode() == 416) {
        c.change = Change{false, -1};  // the file shrank below the range: fetch it whole
    }
    if (c.change) {
        return true;  // the caller starts over
    }
    const bool clean = result == CURLE_OK && c.failure.empty();
    if (s.end == SegmentPlan::unknownEnd && clean) {
        s.end = s.pos;  // a stream of unknown length ends where the server stops
        size_ = s.pos;
        return true;
    }
    if (c.overran) {
        // What this connection wrote cannot be trusted: its range is fetched again.
        downloaded_ -= s.pos - c.from;
        s.pos = c.from;
    }
    if ((s.pos >= s.end && !c.overran) || stop_) {
        return true;  // done, or cut short by a pause
    }
    const std::string why = !c.failure.empty() ? c.failure
                            : result == CURLE_OK
                                ? std::string("the server closed the connection early")
                                : c.easy.describe(static_cast<CURLcode>(result));
    if (!c.fatal && refusedBy(c.easy, result)) {
        const auto now = Clock::now();
        if (now - lastProgress_ >= giveUpAfter_) {
            error_ = why;
            return false;
        }
        c.refused = true;
        s.notBefore = now + std::max(retryDelay(++s.refusals), retryAfter(c.easy));
        return true;  // no byte came, so even a stream goes on where it was
    }
    if (c.ranged && c.received > 0 && !c.overran) {
        s.failures = 0;  // this attempt moved its range on: only attempts that bring none count
    }
    if (c.fatal || isFinal(c.easy.responseCode()) || ++s.failures >= maxFailures) {
        error_ = why;
        return false;
    }
    s.notBefore = Clock::now() + retryDelay(s.failures);
    if (!c.ranged) {
        // A stream cannot go on where it broke: the retry fetches it from the start.
        s.pos = 0;
        downloaded_ = 0;
        if (::ftruncate(fd_, 0) != 0) {
            error_ = systemError("cannot resize " + spec_.target.string());
            return false;
        }
    }
    return true;  // a range goes back to the plan and is retried from where it stopped
}

bool HttpTransfer::accept(Connection& c) {
    if (!c.ranged) {
        return true;  // a stream starts at byte 0 whatever the version
    }
    if (c.easy.responseCode() != 206) {
        // The whole file instead of a range: ranges are gone, or If-Range found another version.
        c.change = Change{false, contentLength(c.easy)};
        return false;
    }
    const auto range = ContentRange::parse(c.headers.get("content-range"));
    const RemoteVersion version = RemoteVersion::of(c.headers);
    std::lock_guard lock(mutex_);
    if (range && ((range->total >= 0 && range->total != size_) || version_.differs(version))) {
        c.change = Change{true, range->total};
        return false;
    }
    const int64_t asked = plan_.segments()[c.segment].pos;
    if (!range || range->first != asked) {
        c.failure = !range ? std::string("the server sent a range without a valid Content-Range")
                           : "the server sent bytes from " + std::to_string(range->first) +
                                 " when " + std::to_string(asked) + " was asked";
        return false;
    }
    const int64_t length = contentLength(c.easy);
    const int64_t promised = range->last - range->first + 1;
    const std::string encoding = c.headers.get("content-encoding");
    if (!encoding.empty() && !sameText(encoding, "identity")) {
        c.failure = "the server sent the range encoded (" + encoding + ")";
        return false;
    }
    if (length >= 0 && length != promised) {
        c.failure = "the server sent " + std::to_string(length) + " bytes for a range of " +
                    std::to_string(promised);
        return false;
    }
    c.rangeEnd = range->last + 1;
    if (!version_.known()) {
        version_ = version;
    }
    return true;
}

size_t HttpTransfer::onData(char* data, size_t size, size_t count, void* connection) {
    auto& c = *static_cast<Connection*>(connection);
    // No exception may cross libcurl's frames.
    try {
        return c.owner->write(c, data, size * count);
    } catch (const std::exception& ex) {
        c.fatal = true;
        try {
            c.failure = ex.what();
        } catch (...) {
        }
        return 0;
    }
}

size_t HttpTransfer::write(Connection& c, char* data, size_t len) {
    HttpTransfer& t = *this;
    if (t.stop_) {
        return 0;
    }
    if (!c.checked) {
        c.checked = true;
        if (!t.accept(c)) {
            return 0;
        }
    }
    c.received += static_cast<int64_t>(len);
    if (c.rangeEnd >= 0 && c.from + c.received > c.rangeEnd) {
        c.failure = "the server sent more than its Content-Range";
        c.overran = true;
        return 0;
    }
    // Only this thread changes the plan, so the range can be read without the lock.
    const Segment& s = t.plan_.segments()[c.segment];
    const int64_t pos = s.pos;
    const size_t take =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(len), s.end - pos));
    for (size_t done = 0; done < take;) {
        const ssize_t n = ::pwrite(t.fd_, data + done, take - done,
                                   static_cast<off_t>(pos) + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            c.failure = systemError("cannot write " + t.spec_.target.string());
            c.fatal = true;
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    {
        std::lock_guard lock(t.mutex_);
        t.plan_.segments()[c.segment].pos = pos + static_cast<int64_t>(take);
    }
    t.downloaded_ += static_cast<int64_t>(take);
    t.lastProgress_ = Clock::now();
    return take;  // less than len ends this connection: its range is complete
}

}  // namespace dlengine
