// A TCP relay on 127.0.0.1 in front of a local port that lets through only the connections
// admit() allows; the others are reset as soon as they are accepted, as a server that refuses
// more connections from one client does.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class ConnectionGate {
public:
    ConnectionGate(int target, std::function<bool()> admit, std::function<void()> release);
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    int port() const { return port_; }

private:
    void acceptLoop();
    void relay(int client);

    const int target_;
    const std::function<bool()> admit_;
    const std::function<void()> release_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> relays_;
};

}  // namespace testsupport
