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

constexpr auto slice = std::chrono::milliseconds(100);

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

DeadlineStream::DeadlineStream(int sock, std::function<bool()> serving,
                               std::chrono::milliseconds writeTimeout)
    : sock_(sock), serving_(std::move(serving)), writeTimeout_(writeTimeout) {}

bool DeadlineStream::awaitRequest(std::chrono::milliseconds idle) {
    return begin_ < end_ || waitFor(POLLIN, Clock::now() + idle);
}

void DeadlineStream::beginRequest(Clock::time_point deadline, size_t maxBytes) {
    deadline_ = deadline;
    left_ = maxBytes;
}

bool DeadlineStream::waitFor(short events, Clock::time_point until) const {
    for (;;) {
        const auto now = Clock::now();
        const auto wait = std::clamp<Clock::duration>(until - now, Clock::duration::zero(), slice);
        pollfd p{sock_, events, 0};
        const int ready = ::poll(
            &p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
        if (ready > 0) {
            return true;  // an error or hang-up shows in the recv or send that follows
        }
        if ((ready < 0 && errno != EINTR) || !serving_() || Clock::now() >= until) {
            return false;
        }
    }
}

bool DeadlineStream::is_readable() const {
    return begin_ < end_ || (left_ > 0 && waitFor(POLLIN, deadline_));
}

bool DeadlineStream::is_writable() const {
    return waitFor(POLLOUT, Clock::now() + writeTimeout_);
}

ssize_t DeadlineStream::read(char* ptr, size_t size) {
    if (begin_ == end_) {
        if (left_ == 0 || !waitFor(POLLIN, deadline_)) {
            return -1;  // too long, too large, or the server stops
        }
        ssize_t n = 0;
        do {
            n = ::recv(sock_, buffer_, std::min(sizeof buffer_, left_), 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            return n;
        }
        begin_ = 0;
        end_ = static_cast<size_t>(n);
        left_ -= end_;
    }
    const size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
}

ssize_t DeadlineStream::write(const char* ptr, size_t size) {
    if (!is_writable()) {
        return -1;
    }
    ssize_t n = 0;
    do {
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
