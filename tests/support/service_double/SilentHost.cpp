#include "SilentHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

SilentHost::SilentHost() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_fd < 0) throw std::runtime_error("silent host: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Port 0 lets the kernel choose the port, which getsockname then reads back.
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_fd, 64) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_fd);
        // The socket is closed before throwing, since a constructor that throws never runs the
        // destructor.
        throw std::runtime_error("silent host: cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
}

SilentHost::~SilentHost() {
    ::close(m_fd);
}

std::string SilentHost::root() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string SilentHost::apiUrl() const {
    return root() + "/api";
}
