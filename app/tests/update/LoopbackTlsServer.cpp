/*
 * Runs a cpp-httplib TLS server on a background thread. It serves one in-memory file at one path
 * and records each request's Range header under a mutex. The constructor registers the handler,
 * binds to a free loopback port and starts listening on its own thread, waiting until the server
 * runs. The destructor stops the server and joins the thread. Each content-provider call writes at
 * most 16 KiB after a 4 ms pause, so a 2 MiB file takes about half a second.
 */
#include "LoopbackTlsServer.h"

#include <httplib.h>

#include <chrono>

std::string LoopbackTlsServer::certificatePath() {
    return TLS_DIR "/loopback.crt";
}

LoopbackTlsServer::LoopbackTlsServer(std::string path, std::string content)
    : m_server(
          std::make_unique<httplib::SSLServer>(TLS_DIR "/loopback.crt", TLS_DIR "/loopback.key")),
      m_path(std::move(path)),
      m_content(std::move(content)) {
    m_server->Get(m_path, [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(m_mutex);
            // An empty text is recorded when the request carries no Range header.
            m_ranges.push_back(req.get_header_value("Range"));
        }
        // Because the provider is given the full size and reads at any offset, httplib can answer
        // a Range request with the matching slice.
        res.set_content_provider(m_content.size(), "application/octet-stream",
                                 [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                     const size_t chunk = std::min<size_t>(length, 16 * 1024);
                                     std::this_thread::sleep_for(std::chrono::milliseconds(4));
                                     return sink.write(m_content.data() + offset, chunk);
                                 });
    });
    // The port is chosen by the system, so url() is only valid after this call.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) std::this_thread::yield();
}

LoopbackTlsServer::~LoopbackTlsServer() {
    m_server->stop();
    m_thread.join();
}

std::string LoopbackTlsServer::url() const {
    return "https://127.0.0.1:" + std::to_string(m_port) + m_path;
}

std::vector<std::string> LoopbackTlsServer::ranges() const {
    std::lock_guard lock(m_mutex);
    return m_ranges;
}
