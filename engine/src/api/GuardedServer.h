// The API's HTTP server. A connection waits in a RequestGate until its request is in, and only
// then takes a worker; every request is read through a DeadlineStream, so a slow or silent
// sender holds no worker, and a stop ends waiting connections at once.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "api/RequestGate.h"
#include "api/WorkerPool.h"

namespace dlengine {

class GuardedServer final : public httplib::Server {
public:
    struct Limits {
        std::chrono::milliseconds firstRequest{5000};  // from the accept to the first byte
        std::chrono::milliseconds keepAlive{1000};     // between requests of one connection
        std::chrono::milliseconds request{5000};       // from a request's first byte to its last
        size_t requestBytes = 0;                       // head and body of one request
        std::chrono::milliseconds write{5000};         // for the reply to make progress
        size_t workers = 64;                           // at most, started as requests come
        std::chrono::milliseconds workerIdle{10000};   // a worker without work ends then
    };

    explicit GuardedServer(Limits limits);
    ~GuardedServer() override;
    GuardedServer(const GuardedServer&) = delete;
    GuardedServer& operator=(const GuardedServer&) = delete;

    // Called from a handler: the connection closes once this reply is written, as it must when
    // the request's body was left unread.
    static void closeAfterReply();
    // Once bound: the library listens with a backlog of 5, so that a burst of connections
    // would wait for the kernel's SYN retries, a second and more, before the gate sees them.
    void widenBacklog();

private:
    // On the accepting thread: hands the connection to the gate.
    bool process_and_close_socket(socket_t sock) override;
    // On a worker: the request that came in, and what follows on that connection.
    void serve(int sock, std::string bytes, size_t requestsLeft);
    // Once the server stops taking connections: closes those that wait, ends the workers.
    void drain();

    const Limits limits_;
    WorkerPool workers_;
    RequestGate gate_;
};

}  // namespace dlengine
