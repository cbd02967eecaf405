#include "DelayRelay.h"
#include "Loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fixtures {

namespace {

using Clock = std::chrono::steady_clock;

// What one direction of a TCP connection may hold, delayed or unwritten, before the relay
// stops reading that side: a window large enough not to be what limits a benchmark.
constexpr size_t kWindow = size_t{32} << 20;
// The most bytes one recv takes, 256 KiB; every read allocates a buffer this large.
constexpr size_t kChunk = size_t{256} << 10;

using testsupport::loopback;

int socketOf(int type) {
    // Every socket is nonblocking, so the read loops end on EAGAIN instead of stalling the one
    // thread.
    const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("relay: no socket");
    if (type == SOCK_DGRAM) {
        // A path queues what its far end has not taken yet; the relay's one thread must not
        // drop datagrams that the kernel's default buffer has no room for. Root may go past
        // the system's maximum.
        const int size = 16 << 20;
        // The FORCE options fail without privilege; the plain options are then tried, and those
        // the kernel caps at its own maximum.
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size) != 0)
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    return fd;
}

bool bindTo(int fd, int port) {
    const sockaddr_in a = loopback(port);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

// Reads back the port the kernel chose after a bind to port 0.
int portOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// One chunk of a TCP direction with the time it may be sent.
struct Delayed {
    Clock::time_point due;
    std::string bytes;  // empty: the sender closed
};

// One direction of a TCP connection: read from `from`, written to `to` after the delay.
struct Direction {
    std::deque<Delayed> queue;
    std::string out;     // due, not yet written
    // Bytes read but not yet sent; reading stops once this reaches kWindow.
    size_t held = 0;     // queue and out
    bool ended = false;  // the sender closed or failed
    bool shut = false;   // passed on
};

struct TcpPair {
    int client = -1;
    int peer = -1;
    Direction up;    // client -> peer
    Direction down;  // peer -> client
    bool done() const { return up.shut && down.shut; }
};

struct UdpDatagram {
    Clock::time_point due;
    int fd;
    sockaddr_in to;
    std::string bytes;
};

}  // namespace

struct DelayRelay::Loop {
    int udp = -1;
    int listener = -1;
    int peerPort = 0;
    Clock::duration delay;
    std::map<uint64_t, int> upstreams;    // client address -> socket towards the peer
    std::map<int, sockaddr_in> clientOf;  // upstream socket -> client address
    std::deque<UdpDatagram> datagrams;
    std::vector<std::unique_ptr<TcpPair>> pairs;

    ~Loop() {
        for (const auto& [key, fd] : upstreams) ::close(fd);
        for (const auto& p : pairs) {
            ::close(p->client);
            ::close(p->peer);
        }
        ::close(udp);
        ::close(listener);
    }

    static uint64_t key(const sockaddr_in& a) {
        // Shifts the 32-bit IPv4 address up by 16 and puts the port in the low 16 bits, both as
        // stored in network order, so each address and port pair gets its own key.
        return (uint64_t{a.sin_addr.s_addr} << 16) | a.sin_port;
    }

    // Drains fd until recvfrom fails, which on a nonblocking socket ends the loop once nothing is
    // left; fd is either the public UDP socket (a client) or an upstream socket (the peer).
    void readUdp(int fd, std::atomic<int64_t>& fromPeer) {
        char buf[65536];
        for (;;) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n =
                ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) return;
            UdpDatagram d{Clock::now() + delay, -1, {}, std::string(buf, static_cast<size_t>(n))};
            if (fd == udp) {
                // operator[] inserts 0 for an address never seen, and 0 marks a client with no
                // upstream socket yet.
                int& up = upstreams[key(from)];
                if (up == 0) {
                    up = socketOf(SOCK_DGRAM);
                    // Bound to a port of its own, so the peer sees each client as a separate
                    // sender and its answers can be mapped back through clientOf.
                    bindTo(up, 0);
                    clientOf[up] = from;
                }
                d.fd = up;
                d.to = loopback(peerPort);
            } else {
                // Only bytes coming from the peer are counted.
                fromPeer += n;
                d.fd = udp;
                d.to = clientOf[fd];
            }
            datagrams.push_back(std::move(d));
        }
    }

    void accept() {
        for (;;) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client < 0) return;
            // The socket towards the peer stays blocking until connect returns, so the peer's
            // handshake completes here without delay; it becomes nonblocking below.
            const int peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in to = loopback(peerPort);
            if (peer < 0 ||
                ::connect(peer, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                ::close(client);
                if (peer >= 0) ::close(peer);
                continue;
            }
            ::fcntl(peer, F_SETFL, ::fcntl(peer, F_GETFL) | O_NONBLOCK);
            auto p = std::make_unique<TcpPair>();
            p->client = client;
            p->peer = peer;
            pairs.push_back(std::move(p));
        }
    }

    // One recv per poll event. A return of 0, or an error other than EAGAIN, ends the direction
    // and queues an empty marker due after the same delay, so the close reaches the far side only
    // after the data read before it.
    void readTcp(int fd, Direction& d, std::atomic<int64_t>* counted) {
        std::string chunk(kChunk, '\0');
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            d.ended = true;
            d.queue.push_back({Clock::now() + delay, {}});
            return;
        }
        chunk.resize(static_cast<size_t>(n));
        if (counted) *counted += n;
        d.held += chunk.size();
        d.queue.push_back({Clock::now() + delay, std::move(chunk)});
    }

    static void flush(int to, Direction& d, Clock::time_point now) {
        // Moves each chunk that is due into out, in order. The end marker is always last, since
        // nothing is read after it; the queue is cleared and the write side shut at once when out
        // is empty, or at the end of this call once out drains.
        while (!d.queue.empty() && d.queue.front().due <= now) {
            if (d.queue.front().bytes.empty()) {
                d.queue.clear();
                if (d.out.empty()) {
                    ::shutdown(to, SHUT_WR);
                    d.shut = true;
                }
                break;
            }
            d.out += d.queue.front().bytes;
            d.queue.pop_front();
        }
        while (!d.out.empty()) {
            const ssize_t n = ::send(to, d.out.data(), d.out.size(), MSG_NOSIGNAL);
            // A send of 0, or an error other than EAGAIN, abandons the direction: what is pending
            // is dropped and it counts as shut.
            if (n <= 0) {
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
                d.out.clear();
                d.shut = true;
                return;
            }
            d.out.erase(0, static_cast<size_t>(n));
            d.held -= static_cast<size_t>(n);
        }
        // The marker came due while out still held bytes; now that out has drained, the close is
        // passed on.
        if (d.ended && d.queue.empty() && !d.shut) {
            ::shutdown(to, SHUT_WR);
            d.shut = true;
        }
    }

    // Returns the time to wake: at most 50 ms ahead, earlier when a datagram or chunk falls due
    // sooner; with a 100 ms delay and a chunk due in 30 ms, the poll below waits 31 ms.
    Clock::time_point flushAll() {
        const auto now = Clock::now();
        while (!datagrams.empty() && datagrams.front().due <= now) {
            const UdpDatagram& d = datagrams.front();
            ::sendto(d.fd, d.bytes.data(), d.bytes.size(), 0,
                     reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to);
            datagrams.pop_front();
        }
        auto next = now + std::chrono::milliseconds(50);
        if (!datagrams.empty()) next = std::min(next, datagrams.front().due);
        for (const auto& p : pairs) {
            flush(p->peer, p->up, now);
            flush(p->client, p->down, now);
            for (const Direction* d : {&p->up, &p->down}) {
                if (!d->queue.empty()) next = std::min(next, d->queue.front().due);
            }
        }
        // A pair is closed and dropped only once both directions are shut.
        std::erase_if(pairs, [](const std::unique_ptr<TcpPair>& p) {
            if (!p->done()) return false;
            ::close(p->client);
            ::close(p->peer);
            return true;
        });
        return next;
    }
};

DelayRelay::DelayRelay(int peerPort, std::chrono::milliseconds delay) : loop_(new Loop) {
    loop_->peerPort = peerPort;
    loop_->delay = delay;
    // One port number for both transports, as a peer has.
    for (int attempt = 0; attempt < 50 && port_ == 0; ++attempt) {
        const int tcp = socketOf(SOCK_STREAM);
        const int one = 1;
        ::setsockopt(tcp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Binds TCP to port 0 and then UDP to the number the kernel gave; when that number is
        // taken for UDP, both are closed and the next of 50 attempts tries again.
        if (!bindTo(tcp, 0) || ::listen(tcp, 64) != 0) {
            ::close(tcp);
            continue;
        }
        const int udp = socketOf(SOCK_DGRAM);
        if (!bindTo(udp, portOf(tcp))) {
            ::close(tcp);
            ::close(udp);
            continue;
        }
        loop_->listener = tcp;
        loop_->udp = udp;
        port_ = portOf(tcp);
    }
    if (port_ == 0) throw std::runtime_error("relay: no port free for both UDP and TCP");
    thread_ = std::thread([this] {
        Loop& l = *loop_;
        std::vector<pollfd> fds;
        while (!stopping_) {
            // Flushes first, so whatever is already due goes out before the thread waits.
            const auto next = l.flushAll();
            fds.clear();
            fds.push_back({l.udp, POLLIN, 0});
            fds.push_back({l.listener, POLLIN, 0});
            for (const auto& [up, client] : l.clientOf) fds.push_back({up, POLLIN, 0});
            for (const auto& p : l.pairs) {
                // A side stops being read once it has ended or holds kWindow bytes; POLLOUT is
                // asked for only when bytes wait to be written to that socket.
                const short upIn = !p->up.ended && p->up.held < kWindow ? POLLIN : 0;
                const short downIn = !p->down.ended && p->down.held < kWindow ? POLLIN : 0;
                fds.push_back(
                    {p->client, static_cast<short>(upIn | (p->down.out.empty() ? 0 : POLLOUT)), 0});
                fds.push_back(
                    {p->peer, static_cast<short>(downIn | (p->up.out.empty() ? 0 : POLLOUT)), 0});
            }
            // One millisecond is added so that rounding down does not wake the thread just before
            // the due time and spin; a time already past clamps to 0.
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
            ::poll(fds.data(), fds.size(),
                   static_cast<int>(std::max<int64_t>(0, wait.count() + 1)));
            // Sockets and connections made below are polled from the next round on.
            size_t i = 2;
            for (const auto& [up, client] : l.clientOf) {
                if (fds[i++].revents & POLLIN) l.readUdp(up, udpFromPeer_);
            }
            // The pair entries were pushed in the same order as l.pairs and nothing has been added
            // since, so k walks the pairs while i walks the fds two at a time.
            for (size_t k = 0; i < fds.size(); ++k) {
                TcpPair& p = *l.pairs[k];
                const pollfd& c = fds[i++];
                const pollfd& s = fds[i++];
                // Only sockets polled for input are read; POLLHUP and POLLERR count too, so a
                // closed side is read, returns 0 or an error, and ends its direction.
                if ((c.events & POLLIN) && (c.revents & (POLLIN | POLLHUP | POLLERR)))
                    l.readTcp(p.client, p.up, nullptr);
                if ((s.events & POLLIN) && (s.revents & (POLLIN | POLLHUP | POLLERR)))
                    l.readTcp(p.peer, p.down, &tcpFromPeer_);
            }
            // Done after the loops above because readUdp on the public socket may add upstreams to
            // clientOf, and accept appends to pairs, which would shift the fds indices used above.
            if (fds[0].revents & POLLIN) l.readUdp(l.udp, udpFromPeer_);
            if (fds[1].revents & POLLIN) l.accept();
        }
    });
}

DelayRelay::~DelayRelay() {
    // The thread sees the flag at the start of its next round, after at most one poll wait of
    // about 51 ms.
    stopping_ = true;
    thread_.join();
}

}  // namespace fixtures
