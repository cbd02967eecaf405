#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}

// An https server on 127.0.0.1 with the certificate beside this file, serving one file slowly
// enough to be paused halfway, with byte ranges; it records each request's Range header.
class LoopbackTlsServer {
public:
    LoopbackTlsServer(std::string path, std::string content);
    ~LoopbackTlsServer();

    std::string url() const;
    std::vector<std::string> ranges() const;  // "" for a request without one
    static std::string certificatePath();

private:
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    std::string m_path;
    std::string m_content;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_ranges;
};
