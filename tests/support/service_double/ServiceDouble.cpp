/*
 * Runs a scripted HTTP server on a background thread for tests: each request is recorded first,
 * then matched by method, path and query against queued replies, and answered at once, after a
 * stall, or with an endless chunked body. The handler, the test thread and the listener share the
 * script, the recorded requests and the release flag under one mutex. The server must be bound and
 * its loop running before the constructor returns, and stop() wakes stalled handlers and ends
 * endless bodies before it joins the listener.
 */
#include "ServiceDouble.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace {
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Whether the query holds each "key=value" of the "&"-separated list.
bool holds(const std::multimap<std::string, std::string>& query, const std::string& list) {
    size_t start = 0;
    // Using <= lets the last pair, which has no '&' after it, be read with end clamped to the
    // list's size.
    while (start <= list.size()) {
        const size_t end = std::min(list.find('&', start), list.size());
        const std::string pair = list.substr(start, end - start);
        const size_t equals = pair.find('=');
        const std::string key = pair.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : pair.substr(equals + 1);
        const auto [first, last] = query.equal_range(key);
        if (std::none_of(first, last, [&](const auto& kept) { return kept.second == value; }))
            return false;
        start = end + 1;
    }
    return true;
}

const std::string* firstOf(const std::multimap<std::string, std::string>& map,
                           const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}
}  // namespace

const std::string* ServiceDouble::Request::header(const std::string& name) const {
    return firstOf(headers, lower(name));
}

const std::string* ServiceDouble::Request::queryValue(const std::string& name) const {
    return firstOf(query, name);
}

ServiceDouble::ServiceDouble(const std::string& host)
    : m_server(std::make_unique<httplib::Server>()), m_host(host) {
    // One request per connection, so stop() never waits out an idle keep-alive client.
    m_server->set_keep_alive_max_count(1);
    // The request is recorded before take() and before any stall, so a test can see it in
    // requests() while its answer is still held back.
    const auto handler = [this](const httplib::Request& in, httplib::Response& out) {
        Request recorded;
        recorded.method = in.method;
        recorded.path = in.path;
        recorded.target = in.target;
        std::multimap<std::string, std::string> query;
        for (const auto& [key, value] : in.params) query.emplace(key, value);
        recorded.query = query;
        for (const auto& [key, value] : in.headers) recorded.headers.emplace(lower(key), value);
        recorded.body = in.body;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(std::move(recorded));
        }
        // The query is passed from the multimap built above rather than read back from m_requests,
        // so take() needs no second copy under the lock.
        const Reply reply = take(in.method, in.path, query);
        if (reply.stall) {
            std::unique_lock lock(m_mutex);
            // Returns once release() or stop() sets m_release, or after 20 s; script() and
            // scriptFallback() clear the flag again, so a later stall waits anew.
            m_released.wait_for(lock, std::chrono::seconds(20), [this] { return m_release; });
        }
        out.status = reply.status;
        if (!reply.location.empty()) out.set_header("Location", reply.location);
        if (reply.endless) {
            out.set_chunked_content_provider(
                reply.contentType, [this, reply](size_t, httplib::DataSink& sink) {
                    // Ends the body when the double is stopping or the client has gone and the
                    // write fails; otherwise the same chunk is sent again after chunkPauseMs.
                    if (m_stopping || !sink.write(reply.body.data(), reply.body.size()))
                        return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(reply.chunkPauseMs));
                    return true;
                });
            return;
        }
        if (!reply.body.empty()) out.set_content(reply.body, reply.contentType.c_str());
    };
    const std::string any = ".*";
    m_server->Get(any, handler);
    m_server->Post(any, handler);
    m_server->Put(any, handler);
    m_server->Delete(any, handler);
    // Binds an ephemeral port on m_host; a result of zero or less means no port was bound.
    m_port = m_server->bind_to_any_port(m_host);
    if (m_port <= 0) throw std::runtime_error("service double: cannot bind " + m_host);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() is a no-op until the loop runs, so wait for it before anyone may stop it.
    while (!m_server->is_running()) std::this_thread::yield();
}

ServiceDouble::~ServiceDouble() {
    stop();
}

void ServiceDouble::stop() {
    m_stopping = true;
    release();
    // A second call, as from the destructor after stop(), returns here because the listener thread
    // was already joined.
    if (!m_thread.joinable()) return;
    m_server->stop();
    m_thread.join();
}

void ServiceDouble::release() {
    {
        std::lock_guard lock(m_mutex);
        m_release = true;
    }
    m_released.notify_all();
}

std::string ServiceDouble::root() const {
    return "http://" + m_host + ':' + std::to_string(m_port);
}

std::string ServiceDouble::apiUrl() const {
    return root() + "/api";
}

void ServiceDouble::script(const std::string& method, const std::string& path, Reply reply) {
    std::lock_guard lock(m_mutex);
    m_script[{method, path}].push_back(std::move(reply));
    m_release = false;
}

void ServiceDouble::scriptFallback(Reply reply) {
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(reply);
    m_release = false;
}

void ServiceDouble::clear() {
    std::lock_guard lock(m_mutex);
    m_script.clear();
    m_requests.clear();
}

ServiceDouble::Reply ServiceDouble::take(const std::string& method, const std::string& path,
                                         const std::multimap<std::string, std::string>& query) {
    std::lock_guard lock(m_mutex);
    auto it = m_script.find({method, path});
    // Scripted keys for this method that begin with path plus '?' sort together after the bare
    // path, so this walks them in map order and the first whose query the request holds wins over
    // the exact match: "/api/detail/?id=3" answers a request for "/api/detail/" with id=3.
    for (auto entry = m_script.lower_bound({method, path + '?'});
         entry != m_script.end() && entry->first.first == method &&
         entry->first.second.starts_with(path + '?');
         ++entry)
        if (holds(query, entry->first.second.substr(path.size() + 1))) {
            it = entry;
            break;
        }
    // No match, or a matched key with no replies, gets the fallback reply, which is 404 with an
    // empty body until scriptFallback() sets it.
    if (it == m_script.end() || it->second.empty()) return m_fallback;
    Reply reply = it->second.front();
    // The front reply is removed only while others remain behind it, so the last queued reply
    // keeps answering.
    if (it->second.size() > 1) it->second.erase(it->second.begin());
    return reply;
}

std::vector<ServiceDouble::Request> ServiceDouble::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<ServiceDouble::Request> ServiceDouble::requests(const std::string& method,
                                                            const std::string& path) const {
    std::vector<Request> matching;
    // Copies the recorded requests under the lock via requests() and filters the copy without it;
    // path is matched without its query.
    for (auto& request : requests())
        if (request.method == method && request.path == path) matching.push_back(request);
    return matching;
}

ServiceDouble::Request ServiceDouble::last() const {
    std::lock_guard lock(m_mutex);
    return m_requests.empty() ? Request{} : m_requests.back();
}
