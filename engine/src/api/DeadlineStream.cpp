/*
 * Reads and writes one connection's socket within limits. Bytes already read before the stream was
 * made are served first; after that, each request may take only a byte budget from the socket, and
 * only before its deadline. Each write must find room in the socket within writeTimeout_.
 * beginRequest sets the deadline and budget for each request, and takeUnread hands back bytes
 * buffered past the current one. Every wait polls in slices, so a server that stops serving ends
 * it early.
 */
#include "api/DeadlineStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dlengine {

namespace {

// The longest single poll, so serving_ is checked at least this often while a wait lasts.
constexpr auto slice = std::chrono::milliseconds(100);
constexpr size_t chunk = 4096;

// For families other than IPv4 and IPv6, ip comes out empty and port is left unchanged.
void describe(const sockaddr_storage& addr, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        port = ntohs(a.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
        inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        port = ntohs(a.sin6_port);
    }
    ip = text;
}

}  // namespace

DeadlineStream::DeadlineStream(int sock, std::string read, std::function<bool()> serving,
                               std::chrono::milliseconds writeTimeout)
    : sock_(sock),
      serving_(std::move(serving)),
      writeTimeout_(writeTimeout),
      buffer_(std::move(read)) {}

void DeadlineStream::beginRequest(Clock::time_point deadline, size_t maxBytes) {
    deadline_ = deadline;
    // Buffered bytes count against the budget: maxBytes 10000 with 300 unread leaves 9700 to take
    // from the socket, and more unread than maxBytes leaves 0.
    const size_t unread = buffer_.size() - begin_;
    left_ = maxBytes > unread ? maxBytes - unread : 0;
}

std::string DeadlineStream::takeUnread() {
    std::string rest = buffer_.substr(begin_);
    buffer_.clear();
    begin_ = 0;
    return rest;
}

bool DeadlineStream::waitFor(short events, Clock::time_point until) const {
    for (;;) {
        const auto now = Clock::now();
        // The wait is clamped to 0..slice. ceil turns a remaining 0.2 ms into a 1 ms poll rather
        // than 0, which would spin.
        const auto wait = std::clamp<Clock::duration>(until - now, Clock::duration::zero(), slice);
        pollfd p{sock_, events, 0};
        const int ready = ::poll(
            &p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
        if (ready > 0) {
            return true;  // an error or hang-up shows in the recv or send that follows
        }
        // EINTR polls again; any other error, a stopped server or a passed deadline gives up.
        if ((ready < 0 && errno != EINTR) || !serving_() || Clock::now() >= until) {
            return false;
        }
    }
}

bool DeadlineStream::is_readable() const {
    return begin_ < buffer_.size() || (left_ > 0 && waitFor(POLLIN, deadline_));
}

bool DeadlineStream::is_writable() const {
    return waitFor(POLLOUT, Clock::now() + writeTimeout_);
}

ssize_t DeadlineStream::read(char* ptr, size_t size) {
    if (begin_ == buffer_.size()) {
        if (left_ == 0 || !waitFor(POLLIN, deadline_)) {
            return -1;  // too long, too large, or the server stops
        }
        // With left_ 9700 this asks for 4096 bytes, and with left_ 500 it asks for 500, so the
        // socket is never read past the budget.
        buffer_.resize(std::min(chunk, left_));
        ssize_t n = 0;
        do {
            n = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
        } while (n < 0 && errno == EINTR);
        buffer_.resize(n > 0 ? static_cast<size_t>(n) : 0);
        begin_ = 0;
        // A closed peer (0) or an error (-1) leaves the buffer empty and left_ unchanged.
        if (n <= 0) {
            return n;
        }
        left_ -= buffer_.size();
    }
    const size_t n = std::min(size, buffer_.size() - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
}

ssize_t DeadlineStream::write(const char* ptr, size_t size) {
    if (!is_writable()) {
        return -1;
    }
    ssize_t n = 0;
    do {
        // MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE.
        n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

void DeadlineStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        describe(addr, ip, port);
    }
}

void DeadlineStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        describe(addr, ip, port);
    }
}

}  // namespace dlengine
