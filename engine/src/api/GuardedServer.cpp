#include "api/GuardedServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include "api/DeadlineStream.h"

namespace dlengine {

namespace {

thread_local bool closing = false;

}  // namespace

void GuardedServer::closeAfterReply() {
    closing = true;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    DeadlineStream stream(
        sock, [this] { return svr_sock_ != INVALID_SOCKET; }, limits_.write);
    bool ok = false;
    auto idle = limits_.firstRequest;
    for (size_t left = keep_alive_max_count_; left > 0 && stream.awaitRequest(idle); --left) {
        stream.beginRequest(DeadlineStream::Clock::now() + limits_.request, limits_.requestBytes);
        closing = false;
        bool closed = false;
        ok = process_request(stream, left == 1, closed, nullptr);
        if (!ok || closed || closing) {
            break;
        }
        idle = limits_.keepAlive;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace dlengine
