/*
 * One thread polls every waiting socket plus a wake pipe, which add() and stop() write to so that
 * the poll rebuilds its set. Each round reads ready sockets without blocking, judges whether a
 * whole request is in, and sorts each socket into handed on, refused with 431, or closed because
 * its peer left or its time ran out. A socket waits `idle` for its first byte, then request_ from
 * that byte. Apart from add()'s pipelined hand-on, closing, refusing and handing on happen outside
 * the lock.
 */
#include "api/RequestGate.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <vector>

namespace dlengine {

namespace {

// The poll's timeout: deadlines are checked at least this often even when nothing arrives.
constexpr auto slice = std::chrono::milliseconds(100);

// ASCII comparison that ignores case, as header names require.
bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The value of a header of the head, empty when it has none.
std::string_view headerValue(std::string_view head, std::string_view name) {
    // Starts after the first newline, skipping the request line; only the first matching header
    // counts, and later duplicates are ignored.
    for (size_t at = head.find('\n'); at != std::string_view::npos;) {
        const size_t next = head.find('\n', at + 1);
        std::string_view line = head.substr(
            at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
        at = next;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !sameText(line.substr(0, colon), name)) {
            continue;
        }
        line.remove_prefix(colon + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        // Strips a CRLF line end's CR and trailing spaces.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.remove_suffix(1);
        }
        return line;
    }
    return {};
}

}  // namespace

RequestGate::RequestGate(std::chrono::milliseconds request, size_t requestBytes, Ready ready)
    : request_(request), requestBytes_(requestBytes), ready_(std::move(ready)) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    thread_ = std::thread([this] { run(); });
}

RequestGate::~RequestGate() {
    stop();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

// The head ends at the earlier of CRLFCRLF and a bare LFLF. Example: "POST /
// HTTP/1.1\r\nContent-Length: 3\r\n\r\nab" has 2 of 3 body bytes, so it is waiting; one more byte
// makes it ready.
RequestGate::Verdict RequestGate::judge(std::string_view bytes, size_t requestBytes) {
    size_t headEnd = bytes.find("\r\n\r\n");
    // Wraps around when no CRLFCRLF is found, but it is read only after the npos check below has
    // returned.
    size_t bodyStart = headEnd + 4;
    if (const size_t bare = bytes.find("\n\n"); bare < headEnd) {
        headEnd = bare;
        bodyStart = bare + 2;
    }
    if (headEnd == std::string_view::npos) {
        return bytes.size() >= headBytes ? Verdict::tooLarge : Verdict::waiting;
    }
    if (bodyStart > headBytes) {
        return Verdict::tooLarge;
    }
    const std::string_view head = bytes.substr(0, headEnd);
    if (!headerValue(head, "Transfer-Encoding").empty()) {
        return Verdict::ready;  // chunked: the worker reads it
    }
    const std::string_view length = headerValue(head, "Content-Length");
    size_t body = 0;
    // An empty, negative or non-numeric length fails to parse, so the request goes on without
    // waiting for a body.
    if (std::from_chars(length.data(), length.data() + length.size(), body).ec != std::errc{}) {
        return Verdict::ready;  // none, or one the worker refuses
    }
    // The room left for the body, clamped at zero. Example: requestBytes 1048576 and bodyStart 200
    // leave 1048376; a larger declared body goes on at once.
    if (body > requestBytes - std::min(requestBytes, bodyStart)) {
        return Verdict::ready;  // the worker refuses it without reading it
    }
    // Bytes past the declared body (a pipelined request) count as in.
    return bytes.size() - bodyStart >= body ? Verdict::ready : Verdict::waiting;
}

void RequestGate::add(int sock, std::string bytes, std::chrono::milliseconds idle,
                      size_t requestsLeft) {
    {
        std::lock_guard lock(mutex_);
        // No bytes yet (a new or idle keep-alive connection): it can only wait.
        const Verdict verdict = bytes.empty() ? Verdict::waiting : judge(bytes, requestBytes_);
        if (!stopped_ && verdict == Verdict::ready) {
            // Pipelined: the next request is here already. Handed on under the lock, so that
            // none is handed on once stop() has returned.
            ready_(sock, std::move(bytes), requestsLeft);
            return;
        }
        if (verdict == Verdict::tooLarge) {
            refuse(sock);
            return;
        }
        if (!stopped_) {
            // idle applies only before the first byte; with bytes already read, the request's own
            // time starts now.
            const auto wait = bytes.empty() ? std::chrono::milliseconds(idle) : request_;
            waiting_[sock] = Waiting{std::move(bytes), Clock::now() + wait, requestsLeft};
            // -1 marks the socket as owned by waiting_, so it is not closed below.
            sock = -1;
        }
    }
    if (sock >= 0) {
        close(sock);
        return;
    }
    // Makes the poll thread rebuild its set so that it includes the new socket.
    wake();
}

void RequestGate::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return;
        }
        stopped_ = true;
    }
    wake();
    // After the join no other thread touches waiting_, so it is cleared without the lock.
    thread_.join();
    for (const auto& [sock, w] : waiting_) {
        close(sock);
    }
    waiting_.clear();
}

void RequestGate::wake() {
    const char byte = 0;
    // The pipe is non-blocking: a write that fails because it is full still leaves a wakeup
    // pending.
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);  // a full pipe wakes already
}

void RequestGate::refuse(int sock) {
    static constexpr std::string_view reply =
        "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\n"
        "Content-Length: 0\r\n\r\n";
    // MSG_DONTWAIT keeps a peer that does not read from stalling the poll thread; MSG_NOSIGNAL
    // avoids SIGPIPE on a peer that has gone.
    [[maybe_unused]] const ssize_t n =
        ::send(sock, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    close(sock);
}

void RequestGate::close(int sock) {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

bool RequestGate::take(int sock, std::string& bytes) const {
    char buffer[16 * 1024];
    // Stops once requestBytes_ is reached; the last read may exceed it by up to one buffer.
    while (bytes.size() < requestBytes_) {
        const ssize_t n = ::recv(sock, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            bytes.append(buffer, static_cast<size_t>(n));
            continue;
        }
        // 0 is an orderly close and any other error means gone; EAGAIN, EWOULDBLOCK or EINTR mean
        // open but drained for now.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
    return true;
}

void RequestGate::run() {
    std::vector<pollfd> polled;
    for (;;) {
        // The pipe is always at index 0; sockets follow from index 1, as waiting_ held them at
        // this snapshot.
        polled.assign(1, pollfd{wake_[0], POLLIN, 0});
        {
            std::lock_guard lock(mutex_);
            if (stopped_) {
                return;
            }
            for (const auto& [sock, w] : waiting_) {
                polled.push_back(pollfd{sock, POLLIN, 0});
            }
        }
        ::poll(polled.data(), polled.size(), static_cast<int>(slice.count()));
        if ((polled[0].revents & POLLIN) != 0) {
            char drain[256];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        const auto now = Clock::now();
        std::vector<std::pair<int, Waiting>> ready;
        std::vector<int> gone;
        std::vector<int> refused;
        {
            std::lock_guard lock(mutex_);
            for (size_t i = 1; i < polled.size(); ++i) {
                const int sock = polled[i].fd;
                // Only this thread erases entries while it runs, and add() only inserts, so every
                // polled socket is still present.
                Waiting& w = waiting_.at(sock);
                if (polled[i].revents != 0) {
                    const bool first = w.bytes.empty();
                    const bool open = take(sock, w.bytes);
                    const Verdict verdict =
                        w.bytes.empty() ? Verdict::waiting : judge(w.bytes, requestBytes_);
                    if (verdict == Verdict::ready) {
                        ready.emplace_back(sock, std::move(w));
                        waiting_.erase(sock);
                        continue;
                    }
                    if (verdict == Verdict::tooLarge) {
                        refused.push_back(sock);
                        waiting_.erase(sock);
                        continue;
                    }
                    // The peer closed before its request was complete.
                    if (!open) {
                        gone.push_back(sock);
                        continue;
                    }
                    // Example: with a 1000 ms keep-alive wait and the first byte arriving at 800
                    // ms, the deadline becomes now plus request_, no longer the idle one.
                    if (first && !w.bytes.empty()) {
                        w.until = now + request_;  // from its first byte the request has its time
                    }
                }
                // Also checked for sockets with no events, so silent ones expire.
                if (now >= w.until) {
                    gone.push_back(sock);
                }
            }
            for (const int sock : gone) {
                waiting_.erase(sock);
            }
        }
        // Outside the lock, so a slow send or the ready_ callback does not hold up add().
        for (const int sock : gone) {
            close(sock);
        }
        for (const int sock : refused) {
            refuse(sock);
        }
        for (auto& [sock, w] : ready) {
            ready_(sock, std::move(w.bytes), w.requestsLeft);
        }
    }
}

}  // namespace dlengine
