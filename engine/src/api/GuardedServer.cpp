/*
 * Accepted connections go from the library's accept loop through HandOver, which runs each job on
 * the spot, to process_and_close_socket, which parks the socket in the gate with the first-request
 * wait. Once a request is fully in, the gate's callback queues serve on the worker pool. serve
 * answers one request and then either returns the socket to the gate with one request fewer or
 * closes it.
 */
#include "api/GuardedServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "api/DeadlineStream.h"

namespace dlengine {

namespace {

// Per thread: serve clears it before the request and reads it after, and a handler calling
// closeAfterReply runs on that same worker.
thread_local bool closing = false;

// What the server's accept loop hands its connections to: taken at once, the gate does the
// waiting; its shutdown comes once the loop has ended.
class HandOver final : public httplib::TaskQueue {
public:
    explicit HandOver(std::function<void()> onShutdown) : onShutdown_(std::move(onShutdown)) {}
    void enqueue(std::function<void()> job) override { job(); }
    void shutdown() override { onShutdown_(); }

private:
    const std::function<void()> onShutdown_;
};

}  // namespace

GuardedServer::GuardedServer(Limits limits)
    : limits_(limits),
      workers_(limits.workers, limits.workerIdle),
      gate_(limits.request, limits.requestBytes,
            [this](int sock, std::string bytes, size_t requestsLeft) {
                workers_.enqueue([this, sock, bytes = std::move(bytes), requestsLeft]() mutable {
                    serve(sock, std::move(bytes), requestsLeft);
                });
            }) {
    // The accept loop never waits for a worker: its queue runs the handing-over job at once.
    new_task_queue = [this] { return new HandOver([this] { drain(); }); };
}

GuardedServer::~GuardedServer() {
    drain();
}

void GuardedServer::closeAfterReply() {
    closing = true;
}

void GuardedServer::widenBacklog() {
    ::listen(svr_sock_, SOMAXCONN);  // on a listening socket this only changes the backlog
}

void GuardedServer::drain() {
    // The gate stops first, so no connection is handed to a pool that is shutting down.
    gate_.stop();
    workers_.shutdown();
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    gate_.add(sock, {}, limits_.firstRequest, keep_alive_max_count_);
    return true;
}

void GuardedServer::serve(int sock, std::string bytes, size_t requestsLeft) {
    DeadlineStream stream(
        sock, std::move(bytes), [this] { return svr_sock_ != INVALID_SOCKET; }, limits_.write);
    stream.beginRequest(DeadlineStream::Clock::now() + limits_.request, limits_.requestBytes);
    closing = false;
    bool closed = false;
    const bool ok = process_request(stream, requestsLeft == 1, closed, nullptr);
    // Example: with a keep-alive count of 5, requests are served with requestsLeft 5, 4, 3, 2,
    // then 1, which the library is told is the last.
    if (ok && !closed && !closing && requestsLeft > 1) {
        gate_.add(sock, stream.takeUnread(), limits_.keepAlive, requestsLeft - 1);
        return;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

}  // namespace dlengine
