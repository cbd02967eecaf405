#pragma once

#include <string>

// A host that never answers: a socket listening on 127.0.0.1 whose connections the kernel
// completes while nothing ever reads a request or writes a reply.
class SilentHost {
public:
    SilentHost();
    ~SilentHost();
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    int port() const { return m_port; }
    std::string root() const;
    std::string apiUrl() const;

private:
    int m_fd = -1;
    int m_port = 0;
};
