/*
 * Runs an httplib server on a free loopback port, on a thread of its own. /announce requests go
 * through announce(), which parses the query itself, records the peer in a swarm keyed by the raw
 * 20-byte info hash, and answers with a bencoded dictionary holding a compact peer list. Every
 * other GET path is looked up among the bodies given to publish(). swarms_, started_ and files_
 * are shared between server threads and the calling thread, so each access takes mutex_. Calls
 * from tests take 40-hex hashes and turn them into raw bytes with rawHash(), so they match the
 * keys announce() stores.
 */
#include "Tracker.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace fixtures {

namespace {

// The value of one hex digit, or -1 so that a malformed escape can be rejected.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding that keeps every byte, as info hashes are binary.
std::string decode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A '%' not followed by two hex digits is kept as it stands: "%41" becomes 'A', but a
        // trailing "%4" stays "%4".
        if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
}

// Splits what follows '?' at '&', and each pair at its first '='. Pairs without '=' are dropped,
// and a repeated key keeps its last value. For example, "/announce?port=6881&event=started" gives
// {event: "started", port: "6881"}.
std::map<std::string, std::string> queryParams(std::string_view target) {
    std::map<std::string, std::string> params;
    const auto q = target.find('?');
    if (q == std::string_view::npos) return params;
    std::string_view rest = target.substr(q + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos) {
            params[decode(pair.substr(0, eq))] = decode(pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return params;
}

// The byte length, a colon, then the bytes: "peers" becomes "5:peers". Binary content works
// because the length counts bytes.
std::string bstring(const std::string& s) {
    return std::to_string(s.size()) + ":" + s;
}

std::string failure(const std::string& why) {
    return "d" + bstring("failure reason") + bstring(why) + "e";
}

}  // namespace

Tracker::Tracker() : server_(std::make_unique<httplib::Server>()) {
    // Hands over the raw target rather than httplib's parsed parameters, so decode() turns the
    // info hash into bytes here.
    server_->Get("/announce", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(announce(req.target, req.remote_addr), "text/plain");
    });
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        const auto it = files_.find(req.path);
        if (it == files_.end()) {
            res.status = 404;
            return;
        }
        res.set_content(it->second, "application/x-bittorrent");
    });
    // A non-positive port means no socket could be bound.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("tracker: cannot listen on 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the loop runs would be lost; wait for it.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Tracker::~Tracker() {
    server_->stop();
    thread_.join();
}

std::string Tracker::announceUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/announce";
}

std::string Tracker::publish(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    files_[path] = std::move(body);
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Takes two hex digits per byte, so 40 digits give the 20 bytes that announce() requires. An odd
// trailing digit is ignored.
std::string Tracker::rawHash(const std::string& infoHash) {
    std::string raw;
    for (size_t i = 0; i + 1 < infoHash.size(); i += 2) {
        raw += static_cast<char>(hexDigit(infoHash[i]) * 16 + hexDigit(infoHash[i + 1]));
    }
    return raw;
}

int Tracker::started(const std::string& infoHash) const {
    std::lock_guard lock(mutex_);
    const auto it = started_.find(rawHash(infoHash));
    return it == started_.end() ? 0 : it->second;
}

// The entry is made without an announce. The next announce lists this port even though nothing
// listens there, and since no "stopped" event ever arrives, it stays.
void Tracker::addGonePeer(const std::string& infoHash, int port) {
    std::lock_guard lock(mutex_);
    swarms_[rawHash(infoHash)].insert({"127.0.0.1", port});
}

// A missing parameter reads as empty through operator[], giving a hash of size 0 or a port of 0,
// and so the "bad announce" failure.
std::string Tracker::announce(const std::string& target, const std::string& remoteAddr) {
    auto params = queryParams(target);
    const std::string hash = params["info_hash"];
    const int port = std::atoi(params["port"].c_str());
    if (hash.size() != 20 || port <= 0 || port > 65535) return failure("bad announce");

    std::lock_guard lock(mutex_);
    // This is counted per announce, so a peer that says "started" twice counts twice.
    if (params["event"] == "started") ++started_[hash];
    auto& swarm = swarms_[hash];
    const std::pair<std::string, int> self{remoteAddr, port};
    if (params["event"] == "stopped") {
        swarm.erase(self);
        return "d" + bstring("interval") + "i30e" + bstring("peers") + bstring("") + "e";
    }
    std::string peers;
    for (const auto& [addr, peerPort] : swarm) {
        if (std::pair{addr, peerPort} == self) continue;
        unsigned a = 0, b = 0, c = 0, d = 0;
        // Addresses that are not dotted IPv4 are left out of the list.
        if (std::sscanf(addr.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) continue;
        peers += {static_cast<char>(a),
                  static_cast<char>(b),
                  static_cast<char>(c),
                  static_cast<char>(d),
                  static_cast<char>((peerPort >> 8) & 0xff),
                  static_cast<char>(peerPort & 0xff)};
    }
    // Inserted only after the list is built, so the announcer never sees itself. The set ignores
    // duplicates, so a peer that announces again does not grow the swarm.
    swarm.insert(self);
    return "d" + bstring("interval") + "i30e" + bstring("min interval") + "i1e" + bstring("peers") +
           bstring(peers) + "e";
}

}  // namespace fixtures
