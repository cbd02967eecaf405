// Where the API's connections wait, all on one thread, until a whole request has come in: only
// then does a worker take one, so connections that send nothing or trickle never hold a worker
// that a poll needs. A connection that keeps too long to deliver its request is closed; one whose
// head is too long is refused at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace dlengine {

class RequestGate {
public:
    using Clock = std::chrono::steady_clock;
    // Takes a connection whose request is in: its socket, the bytes read so far, and what was
    // given to add() with it.
    using Ready = std::function<void(int sock, std::string bytes, size_t requestsLeft)>;

    // request: from a request's first byte to its last, as far as the gate waits for it;
    // requestBytes: the most a request's head and body may hold.
    RequestGate(std::chrono::milliseconds request, size_t requestBytes, Ready ready);
    ~RequestGate();
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    // Waits up to idle for the first byte; bytes are what was read of the request already.
    // Closes the socket at once once the gate has stopped.
    void add(int sock, std::string bytes, std::chrono::milliseconds idle, size_t requestsLeft);
    // Closes every waiting connection and ends the thread; add() closes from then on.
    void stop();

    // The most a request's head may hold.
    static constexpr size_t headBytes = 64 * 1024;
    enum class Verdict {
        waiting,   // more is to come
        ready,     // the head and the body it declares are in; a chunked body or one larger
                   // than requestBytes goes to the worker with the head, which refuses a large one
        tooLarge,  // the head is longer than headBytes: refused at once
    };
    static Verdict judge(std::string_view bytes, size_t requestBytes);

private:
    struct Waiting {
        std::string bytes;
        Clock::time_point until;
        size_t requestsLeft = 0;
    };

    void run();
    void wake();
    // Reads what the socket has, up to the most a request holds; false when the peer is gone.
    bool take(int sock, std::string& bytes) const;
    static void close(int sock);
    // Answers 431 and closes.
    static void refuse(int sock);

    const std::chrono::milliseconds request_;
    const size_t requestBytes_;
    const Ready ready_;
    int wake_[2] = {-1, -1};  // a pipe: add() and stop() interrupt the poll

    std::mutex mutex_;
    std::map<int, Waiting> waiting_;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace dlengine
