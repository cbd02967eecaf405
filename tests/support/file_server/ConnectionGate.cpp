/*
 * Listens on a free loopback port with one accept thread. Each accepted connection is put to
 * admit(): a refused connection is reset, and an admitted one gets its own relay thread. That
 * thread connects to target and copies bytes both ways until a side closes, an error occurs or
 * stop_ is set, then calls release(). Every admitted connection therefore has exactly one
 * release().
 */
#include "ConnectionGate.h"
#include "Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

namespace {

// This poll timeout bounds how long each thread takes to notice stop_.
constexpr int pollMs = 50;

// Closes with a reset instead of an orderly end.
void reset(int fd) {
    // SO_LINGER with a zero timeout makes close() send RST instead of FIN.
    const linger now{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(fd);
}

}  // namespace

ConnectionGate::ConnectionGate(int target, std::function<bool()> admit,
                               std::function<void()> release)
    : target_(target), admit_(std::move(admit)), release_(std::move(release)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    // Port 0 lets the kernel pick a port, which getsockname() then reads back.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        throw std::runtime_error("connection gate: cannot listen");
    }
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

ConnectionGate::~ConnectionGate() {
    // The acceptor is joined first, so relays_ stops growing before the relay threads are joined.
    stop_ = true;
    acceptor_.join();
    ::close(listener_);
    std::lock_guard lock(mutex_);
    for (std::thread& t : relays_) t.join();
}

void ConnectionGate::acceptLoop() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, pollMs) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Refused connections never reach release(), so admit() must count only the connections it
        // lets through.
        if (!admit_()) {
            reset(client);
            continue;
        }
        std::lock_guard lock(mutex_);
        relays_.emplace_back([this, client] { relay(client); });
    }
}

void ConnectionGate::relay(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(target_);
    // If the connect fails, open stays false: the client is closed at once, but release_ still
    // runs to balance the admit.
    bool open =
        server >= 0 && ::connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    char buf[64 * 1024];
    while (open && !stop_) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, pollMs) <= 0) continue;
        for (int i = 0; i < 2 && open; ++i) {
            if (p[i].revents == 0) continue;
            const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
            // A read of 0 (end of stream) or an error ends the relay in both directions.
            open = n > 0;
            // This loops because write() may send only part of the buffer.
            for (ssize_t done = 0; open && done < n;) {
                const ssize_t w = ::write(p[1 - i].fd, buf + done, static_cast<size_t>(n - done));
                open = w > 0;
                done += w;
            }
        }
    }
    ::close(client);
    if (server >= 0) ::close(server);
    release_();
}

}  // namespace testsupport
