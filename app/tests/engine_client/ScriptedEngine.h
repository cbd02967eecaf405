#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// A local HTTP server on 127.0.0.1 that stands where the engine's API would: it answers every
// request with the scripted reply and records what it was sent.
class ScriptedEngine {
public:
    struct Seen {
        std::string method;
        std::string target;  // path and query as sent
        std::multimap<std::string, std::string> headers;
        std::string body;
        bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
        std::string header(const std::string& name) const;
    };
    struct Reply {
        int status = 200;
        std::string body = R"({"code":0})";
        bool stall = false;  // hold the answer back until release() or the end
    };

    ScriptedEngine();
    ~ScriptedEngine();

    int port() const { return m_port; }
    void script(Reply reply);
    void release();
    std::vector<Seen> seen();
    Seen last();
    // Stops serving now; the port refuses connections afterwards.
    void stop();

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
    Reply m_reply;
    std::vector<Seen> m_seen;
};
