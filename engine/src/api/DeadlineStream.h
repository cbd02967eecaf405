// One connection of the API server, read under a deadline: a request has a few seconds from its
// first byte until its body is in, and a cap on its bytes whatever its transfer encoding. Every
// wait is cut into short slices so that a stopping server is noticed at once.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace dlengine {

class DeadlineStream final : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    // read is what came of the connection before, read first.
    DeadlineStream(int sock, std::string read, std::function<bool()> serving,
                   std::chrono::milliseconds writeTimeout);

    // The request now read may take until deadline and at most maxBytes, counting what was
    // read before.
    void beginRequest(Clock::time_point deadline, size_t maxBytes);
    // What was read past the requests served: the start of the next.
    std::string takeUnread();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return sock_; }

private:
    // True once the socket is ready for events before until; false at until or at a stop.
    bool waitFor(short events, Clock::time_point until) const;

    const int sock_;
    const std::function<bool()> serving_;
    const std::chrono::milliseconds writeTimeout_;
    Clock::time_point deadline_;
    size_t left_ = 0;  // bytes the current request may still read
    std::string buffer_;
    size_t begin_ = 0;
};

}  // namespace dlengine
