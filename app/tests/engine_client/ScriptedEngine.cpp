/*
 * Runs an HTTP server on a loopback port in a background thread. The server records every GET,
 * PUT, POST or DELETE it receives and answers each one with the reply that script() last set. The
 * handler, script(), release(), seen() and last() all share m_mutex. A stalled reply waits on
 * m_released until release() sets m_release or 20 seconds pass. stop() releases any stalled
 * handler before it stops the server and joins the thread, and the destructor calls stop().
 */
#include "ScriptedEngine.h"

#include <httplib.h>

#include <chrono>

std::string ScriptedEngine::Seen::header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

ScriptedEngine::ScriptedEngine() : m_server(std::make_unique<httplib::Server>()) {
    // One request per connection, so that stop() never waits out an idle keep-alive.
    m_server->set_keep_alive_max_count(1);
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        Reply reply;
        {
            std::unique_lock lock(m_mutex);
            m_seen.push_back({request.method,
                              request.target,
                              {request.headers.begin(), request.headers.end()},
                              request.body});
            // The reply is copied while the lock is held, so a concurrent script() cannot change
            // it during an answer. wait_for gives up the lock while it waits, so release() and
            // seen() can still run while a request is held.
            reply = m_reply;
            if (reply.stall)
                m_released.wait_for(lock, std::chrono::seconds(20), [this] { return m_release; });
        }
        response.status = reply.status;
        response.set_content(reply.body, "application/json");
    };
    m_server->Get(".*", handler);
    m_server->Put(".*", handler);
    m_server->Post(".*", handler);
    m_server->Delete(".*", handler);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

ScriptedEngine::~ScriptedEngine() {
    stop();
}

void ScriptedEngine::stop() {
    // Releasing first lets a stalled handler return, so the join does not wait out the 20-second
    // stall.
    release();
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

void ScriptedEngine::script(Reply reply) {
    std::lock_guard lock(m_mutex);
    m_reply = std::move(reply);
    m_release = false;
}

void ScriptedEngine::release() {
    {
        std::lock_guard lock(m_mutex);
        m_release = true;
    }
    m_released.notify_all();
}

std::vector<ScriptedEngine::Seen> ScriptedEngine::seen() {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

ScriptedEngine::Seen ScriptedEngine::last() {
    std::lock_guard lock(m_mutex);
    return m_seen.empty() ? Seen{} : m_seen.back();
}
