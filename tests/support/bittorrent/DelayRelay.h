// A relay on 127.0.0.1 that stands for a peer far away: whatever reaches its port by UDP or by
// TCP is passed on to the peer's port after a delay, and so is every answer (no kernel queueing
// discipline is at hand). The TCP handshake itself is not delayed, the first segments are.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

namespace fixtures {

class DelayRelay {
public:
    // Listens on one port for UDP and TCP and passes on to 127.0.0.1:peerPort, delaying every
    // datagram and segment by delay in each direction.
    DelayRelay(int peerPort, std::chrono::milliseconds delay);
    ~DelayRelay();
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    int port() const { return port_; }
    // Bytes passed on from the peer, by transport: which one carried the data.
    int64_t udpFromPeer() const { return udpFromPeer_; }
    int64_t tcpFromPeer() const { return tcpFromPeer_; }

private:
    struct Loop;
    std::unique_ptr<Loop> loop_;
    int port_ = 0;
    std::atomic<int64_t> udpFromPeer_{0};
    std::atomic<int64_t> tcpFromPeer_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace fixtures
