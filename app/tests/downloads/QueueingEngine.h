#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// The engine's local API with the engine's own queue: at most maxRunning tasks run, the others
// wait and start in the order they were queued when a slot frees; a resolve takes as long as
// the engine takes to find no peers. Serves 127.0.0.1 with a thread per request, as the engine.
class QueueingEngine {
public:
    struct Task {
        std::string id;
        std::string url;  // the request: a magnet link or a URL
        std::string hash;
        std::string name;
        std::string path;
        std::string status;  // ready, wait, running, pause, done, error
        long long downloaded = 0;
        long long size = 1000;
    };

    QueueingEngine(int maxRunning, std::chrono::milliseconds resolveTime);
    ~QueueingEngine();
    QueueingEngine(const QueueingEngine&) = delete;
    QueueingEngine& operator=(const QueueingEngine&) = delete;

    int port() const { return m_port; }
    // Adds a task as the engine would keep it (its status as given; a "wait" joins the queue).
    void add(Task task);
    // Finishes a running task at once, as a fast download does between two polls.
    void finish(const std::string& id);
    std::vector<Task> tasks() const;
    std::string statusOf(const std::string& id) const;
    int running() const;
    // Requests of that method and path so far.
    int requests(const std::string& method, const std::string& path) const;
    // Resolves being held right now.
    int resolving() const;

private:
    void schedule();
    std::string listJson() const;
    Task* find(const std::string& id);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    int m_maxRunning;
    std::chrono::milliseconds m_resolveTime;
    mutable std::mutex m_mutex;
    std::vector<Task> m_tasks;
    std::vector<std::string> m_queue;  // ids of waiting tasks, in order
    std::map<std::pair<std::string, std::string>, int> m_requests;
    int m_resolving = 0;
    int m_nextId = 1;
    bool m_stopping = false;
};
