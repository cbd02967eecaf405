// The API's HTTP server. Every request is read through a DeadlineStream, so a slow or silent
// sender holds a worker for a few seconds at most and a stop ends waiting connections at once.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace dlengine {

class GuardedServer final : public httplib::Server {
public:
    struct Limits {
        std::chrono::milliseconds firstRequest{5000};  // from the accept to the first byte
        std::chrono::milliseconds keepAlive{1000};     // between requests of one connection
        std::chrono::milliseconds request{5000};       // from a request's first byte to its last
        size_t requestBytes = 0;                       // head and body of one request
        std::chrono::milliseconds write{5000};         // for the reply to make progress
    };

    explicit GuardedServer(Limits limits) : limits_(limits) {}

    // Called from a handler: the connection closes once this reply is written, as it must when
    // the request's body was left unread.
    static void closeAfterReply();

private:
    bool process_and_close_socket(socket_t sock) override;

    const Limits limits_;
};

}  // namespace dlengine
