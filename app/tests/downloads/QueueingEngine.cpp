/*
 * Serves a download engine's HTTP API on a loopback port from a background thread. It keeps the
 * tasks, a first-in-first-out list of waiting ids and per-(method, path) request counts, all under
 * one mutex. Every handler and public method takes that mutex; schedule and find expect it already
 * held, so they run only inside a locked section. Pause, continue, add and finish each end in
 * schedule, which moves queued tasks to running until maxRunning of them run. Resolve requests are
 * held on a condition variable for resolveTime with the lock released, then always fail; the
 * destructor wakes them before stopping the server.
 */
#include "QueueingEngine.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>

namespace {
using nlohmann::json;

// Wraps a reply in the engine's envelope: code 0 with an empty msg is success, and the handlers
// below send code 1 with a reason on failure.
std::string envelope(const json& data, int code = 0, const std::string& msg = {}) {
    return json{{"code", code}, {"msg", msg}, {"data", data}}.dump();
}

// "magnet:?xt=urn:btih:<hash>" gives the hash; anything else none.
std::string hashOf(const std::string& url) {
    const std::string mark = "urn:btih:";
    const auto at = url.find(mark);
    // Takes up to 40 characters after the mark, because substr clamps a shorter tail:
    // "magnet:?xt=urn:btih:abc" gives "abc". A plain URL has no mark and gets an empty hash.
    return at == std::string::npos ? std::string() : url.substr(at + mark.size(), 40);
}

// One condition variable for the process, shared by every engine object; a notify_all from one
// destructor wakes held resolves of all instances, and each rechecks its own m_stopping.
std::condition_variable& stopped() {
    static std::condition_variable cv;
    return cv;
}
}  // namespace

QueueingEngine::QueueingEngine(int maxRunning, std::chrono::milliseconds resolveTime)
    : m_server(std::make_unique<httplib::Server>()),
      m_maxRunning(maxRunning),
      m_resolveTime(resolveTime) {
    // A thread per request, as the engine's server: a held resolve holds no other request.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(48); };
    // Closes each connection after one request, so every request gets its own connection and pool
    // thread instead of waiting behind a held resolve on a kept-alive one.
    m_server->set_keep_alive_max_count(1);
    // httplib's path excludes the query string, so filtered task lists count under /api/v1/tasks
    // too.
    const auto count = [this](const httplib::Request& in) {
        std::lock_guard lock(m_mutex);
        ++m_requests[{in.method, in.path}];
    };
    m_server->Get("/api/v1/config", [this, count](const httplib::Request& in,
                                                  httplib::Response& out) {
        count(in);
        // Locked to read m_maxRunning; count has already released the lock, and a std::mutex
        // cannot be taken twice by one thread.
        std::lock_guard lock(m_mutex);
        const json bt{{"trackerSubscribeUrls", json::array()},
                      {"subscribeTrackers", json::array()},
                      {"autoUpdateTrackers", false},
                      {"customTrackers", json::array()}};
        out.set_content(envelope({{"downloadDir", "/nowhere"},
                                  {"maxRunning", m_maxRunning},
                                  {"protocolConfig",
                                   {{"http", json::object()},
                                    {"bt", {{"listenPort", 0}, {"trackers", json::array()}}}}},
                                  {"extra", {{"themeMode", "dark"}, {"locale", ""}, {"bt", bt}}},
                                  {"proxy", {{"scheme", "http"}}}}),
                        "application/json");
    });
    m_server->Get("/api/v1/tasks",
                  [this, count](const httplib::Request& in, httplib::Response& out) {
                      count(in);
                      // No lock here, since listJson takes m_mutex itself.
                      out.set_content(listJson(), "application/json");
                  });
    m_server->Post("/api/v1/resolve",
                   [this, count](const httplib::Request& in, httplib::Response& out) {
                       count(in);
                       std::unique_lock lock(m_mutex);
                       ++m_resolving;
                       // wait_for releases m_mutex while it waits, so other handlers and test
                       // calls go on. It returns after m_resolveTime, or at once when m_stopping
                       // is set.
                       stopped().wait_for(lock, m_resolveTime, [this] { return m_stopping; });
                       --m_resolving;
                       out.set_content(envelope(nullptr, 1, "no peers"), "application/json");
                   });
    m_server->Post("/api/v1/tasks",
                   [this, count](const httplib::Request& in, httplib::Response& out) {
                       count(in);
                       const json body = json::parse(in.body, nullptr, false);
                       Task task;
                       task.url = body.value("/req/url"_json_pointer, std::string());
                       task.hash = hashOf(task.url);
                       task.name = body.value("/opt/name"_json_pointer, std::string("task"));
                       task.path = body.value("/opt/path"_json_pointer, std::string("/nowhere"));
                       task.status = "wait";
                       {
                           std::lock_guard lock(m_mutex);
                           // Ids run q-1, q-2 and so on in request order. This block releases the
                           // lock before add takes it again.
                           task.id = "q-" + std::to_string(m_nextId++);
                       }
                       const std::string id = task.id;
                       add(std::move(task));
                       out.set_content(envelope(id), "application/json");
                   });
    m_server->Put(R"(/api/v1/tasks/([^/]+)/(pause|continue))",
                  [this, count](const httplib::Request& in, httplib::Response& out) {
                      count(in);
                      std::lock_guard lock(m_mutex);
                      // The pointer stays valid only while the lock is held and m_tasks does not
                      // grow, so it is used inside this section alone.
                      Task* task = find(in.matches[1]);
                      if (!task) {
                          out.set_content(envelope(nullptr, 1, "no task"), "application/json");
                          return;
                      }
                      const std::string id = task->id;
                      const auto queued = std::find(m_queue.begin(), m_queue.end(), id);
                      if (in.matches[2] == "pause") {
                          // A done task stays done. Pausing a running task frees its slot for the
                          // schedule call below.
                          if (task->status != "done") task->status = "pause";
                          if (queued != m_queue.end()) m_queue.erase(queued);
                      } else if (task->status == "pause" || task->status == "error") {
                          task->status = "wait";
                          m_queue.push_back(id);
                      }
                      // Example with maxRunning 1: q-1 runs and q-2 waits. Pausing q-1 leaves zero
                      // running, so schedule starts q-2.
                      schedule();
                      out.set_content(envelope(nullptr), "application/json");
                  });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    // The constructor returns only once is_running is true, so a client can connect as soon as it
    // reads port().
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) std::this_thread::yield();
}

QueueingEngine::~QueueingEngine() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so that a resolve between its predicate check and its wait cannot
        // miss the notify below.
        m_stopping = true;
    }
    // Held resolves are released before the server stops, so stopping and joining do not wait out
    // their resolveTime.
    stopped().notify_all();
    m_server->stop();
    m_thread.join();
}

void QueueingEngine::add(Task task) {
    std::lock_guard lock(m_mutex);
    // A task added as running counts toward the slots even beyond maxRunning, so with maxRunning
    // 1, adding q-1 running then q-2 wait leaves q-2 waiting.
    if (task.status == "wait") m_queue.push_back(task.id);
    m_tasks.push_back(std::move(task));
    schedule();
}

void QueueingEngine::finish(const std::string& id) {
    std::lock_guard lock(m_mutex);
    if (Task* task = find(id)) {
        task->status = "done";
        // Progress reads full, and the slot frees for schedule; an unknown id changes nothing, but
        // schedule still runs.
        task->downloaded = task->size;
    }
    schedule();
}

std::vector<QueueingEngine::Task> QueueingEngine::tasks() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the caller reads it after the lock is gone.
    return m_tasks;
}

std::string QueueingEngine::statusOf(const std::string& id) const {
    std::lock_guard lock(m_mutex);
    for (const Task& task : m_tasks)
        if (task.id == id) return task.status;
    return {};
}

int QueueingEngine::running() const {
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_tasks.begin(), m_tasks.end(),
                             [](const Task& task) { return task.status == "running"; }));
}

int QueueingEngine::requests(const std::string& method, const std::string& path) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_requests.find({method, path});
    return it == m_requests.end() ? 0 : it->second;
}

int QueueingEngine::resolving() const {
    std::lock_guard lock(m_mutex);
    return m_resolving;
}

// Starts waiting tasks in their order while a slot is free. Called with the lock held.
void QueueingEngine::schedule() {
    // Recounted from the statuses on each call, so tasks added, paused or finished elsewhere are
    // always reflected.
    int running = int(std::count_if(m_tasks.begin(), m_tasks.end(),
                                    [](const Task& task) { return task.status == "running"; }));
    while (running < m_maxRunning && !m_queue.empty()) {
        Task* next = find(m_queue.front());
        m_queue.erase(m_queue.begin());
        // Each front id leaves the queue, but ids of missing tasks or tasks no longer waiting use
        // no slot.
        if (!next || next->status != "wait") continue;
        next->status = "running";
        ++running;
    }
}

std::string QueueingEngine::listJson() const {
    // Takes the lock itself, so it must be called without it.
    std::lock_guard lock(m_mutex);
    json list = json::array();
    for (const Task& task : m_tasks) {
        // Shapes each task as an entry of the engine's list reply: the name under both res and
        // opts, no files, zero speed and time used, and the same fixed timestamps for every task.
        list.push_back(
            {{"id", task.id},
             {"meta",
              {{"req", {{"url", task.url}}},
               {"res",
                {{"name", task.name},
                 {"size", task.size},
                 {"range", false},
                 {"files", json::array()},
                 {"hash", task.hash}}},
               {"opts",
                {{"name", task.name}, {"path", task.path}, {"selectFiles", json::array()}}}}},
             {"status", task.status},
             {"progress", {{"used", 0}, {"speed", 0}, {"downloaded", task.downloaded}}},
             {"createdAt", "2024-05-01T08:30:00.000Z"},
             {"updatedAt", "2024-05-01T08:30:00.000Z"}});
    }
    return envelope(list);
}

// Linear search by id; returns nullptr for an unknown id.
QueueingEngine::Task* QueueingEngine::find(const std::string& id) {
    for (Task& task : m_tasks)
        if (task.id == id) return &task;
    return nullptr;
}
