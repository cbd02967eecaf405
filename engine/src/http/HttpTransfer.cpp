#include "http/HttpTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "EngineError.h"
#include "fs/SafePath.h"
#include "http/CurlEasy.h"

namespace dlengine {

namespace {

constexpr int64_t minPiece = 1 << 20;  // smaller ranges cost more in requests than they gain
constexpr int maxFailures = 3;         // per range, before the task fails
constexpr int maxConnections = 32;
constexpr long maxRedirects = 10;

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

}  // namespace

struct HttpTransfer::Connection {
    HttpTransfer* owner = nullptr;
    size_t segment = 0;
    CurlEasy easy;
    bool checked = false;  // the response status was looked at
    bool fatal = false;    // retrying cannot help
    std::string failure;
};

HttpTransfer::HttpTransfer(TransferSpec spec)
    : spec_(std::move(spec)),
      ranged_(spec_.res.range && spec_.res.size > 0),
      size_(spec_.res.size > 0 ? spec_.res.size : -1),
      connections_(connectionsFor(spec_)) {
    plan_ = SegmentPlan::whole(size_, connections_, minPiece);
    if (!spec_.savedState.empty()) {
        const model::Json saved = model::Json::parse(spec_.savedState, nullptr, false);
        try {
            created_ = saved.at("created").get<bool>();
            complete_ = saved.at("complete").get<bool>();
            if (ranged_) {
                plan_ = SegmentPlan::fromJson(saved.at("segments"), size_);
            }
        } catch (const std::exception&) {
            created_ = false;  // an unreadable state: start over, and never touch a file not known as ours
            complete_ = false;
        }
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
        for (Segment& s : plan_.segments()) {
            s.failures = 0;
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

std::string HttpTransfer::state() {
    std::lock_guard lock(mutex_);
    model::Json j = model::Json::object();
    j["created"] = created_;
    j["complete"] = complete_;
    j["segments"] = plan_.toJson();
    return j.dump();
}

void HttpTransfer::remove(bool withFiles) {
    pause();
    std::lock_guard control(control_);
    std::lock_guard lock(mutex_);
    // Only a file this transfer made is deleted, and only inside the task's folder.
    if (withFiles && created_ && isInside(spec_.target.parent_path(), spec_.target)) {
        std::error_code ec;
        std::filesystem::remove(spec_.target, ec);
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
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    running_ = false;
}

void HttpTransfer::openTarget() {
    std::lock_guard lock(mutex_);
    const auto fresh = [this] {
        plan_ = SegmentPlan::whole(ranged_ ? size_ : -1, connections_, minPiece);
        downloaded_ = 0;
    };
    if (!ranged_) {
        fresh();  // without ranges there is no resuming
    }
    if (created_) {
        fd_ = ::open(spec_.target.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0 && errno != ENOENT) {
            throw EngineError(systemError("cannot open " + spec_.target.string()));
        }
        struct stat st{};
        if (fd_ >= 0 && (!ranged_ || (::fstat(fd_, &st) == 0 && st.st_size != size_))) {
            if (ranged_) {
                fresh();  // the file changed under us: what it holds cannot be trusted
            }
            if (::ftruncate(fd_, ranged_ ? size_ : 0) != 0) {
                throw EngineError(systemError("cannot resize " + spec_.target.string()));
            }
        }
        if (fd_ < 0) {
            created_ = false;  // deleted meanwhile: start over
            fresh();
        }
    }
    if (!created_) {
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
    CURL* h = c->easy.get();
    c->easy.configure(spec_.req.url, spec_.settings, maxRedirects);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpTransfer::onData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, c.get());
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    if (ranged_) {
        const Segment& s = plan_.segments()[segment];
        const std::string range = std::to_string(s.pos) + "-" + std::to_string(s.end - 1);
        curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());  // copied by libcurl
    }
    return c;
}

void HttpTransfer::fetch() {
    CURLM* multi = curl_multi_init();
    std::vector<std::unique_ptr<Connection>> active;
    const size_t wanted = ranged_ ? static_cast<size_t>(connections_) : 1;
    bool ok = true;
    while (ok && !stop_) {
        while (active.size() < wanted) {
            std::lock_guard lock(mutex_);
            std::optional<size_t> next = plan_.idle();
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
        if (active.empty()) {
            break;
        }
        int still = 0;
        curl_multi_perform(multi, &still);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) {
                continue;
            }
            const auto it = std::find_if(active.begin(), active.end(),
                                         [&](const auto& c) { return c->easy.get() == msg->easy_handle; });
            ok = finish(**it, msg->data.result) && ok;
            curl_multi_remove_handle(multi, (*it)->easy.get());
            active.erase(it);
        }
        if (ok && !active.empty()) {
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
    std::lock_guard lock(mutex_);
    for (const auto& c : active) {
        curl_multi_remove_handle(multi, c->easy.get());
        plan_.segments()[c->segment].active = false;
    }
    active.clear();
    curl_multi_cleanup(multi);
    if (ok && !stop_ && plan_.finished()) {
        complete_ = true;
    }
}

bool HttpTransfer::finish(Connection& c, int result) {
    std::lock_guard lock(mutex_);
    Segment& s = plan_.segments()[c.segment];
    s.active = false;
    const bool clean = result == CURLE_OK && c.failure.empty();
    if (s.end == SegmentPlan::unknownEnd && clean) {
        s.end = s.pos;  // a stream of unknown length ends where the server stops
        size_ = s.pos;
        return true;
    }
    if (s.pos >= s.end || stop_) {
        return true;  // done, or cut short by a pause
    }
    const std::string why = !c.failure.empty()         ? c.failure
                            : result == CURLE_OK        ? std::string("the server closed the connection early")
                                                        : c.easy.describe(static_cast<CURLcode>(result));
    if (c.fatal || !ranged_ || ++s.failures >= maxFailures) {
        error_ = why;
        return false;
    }
    return true;  // the range goes back to the plan and is retried from where it stopped
}

size_t HttpTransfer::onData(char* data, size_t size, size_t count, void* connection) {
    auto& c = *static_cast<Connection*>(connection);
    HttpTransfer& t = *c.owner;
    const size_t len = size * count;
    if (t.stop_) {
        return 0;
    }
    if (!c.checked) {
        c.checked = true;
        if (t.ranged_ && c.easy.responseCode() != 206) {
            c.failure = "the server ignored the byte range (HTTP " + std::to_string(c.easy.responseCode()) + ")";
            c.fatal = true;
            return 0;
        }
    }
    // Only this thread changes the plan, so the range can be read without the lock.
    const Segment& s = t.plan_.segments()[c.segment];
    const int64_t pos = s.pos;
    const size_t take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(len), s.end - pos));
    for (size_t done = 0; done < take;) {
        const ssize_t n = ::pwrite(t.fd_, data + done, take - done, static_cast<off_t>(pos) + static_cast<off_t>(done));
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
    return take;  // less than len ends this connection: its range is complete
}

}  // namespace dlengine
