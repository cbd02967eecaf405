// A minimal HTTP tracker on 127.0.0.1: remembers who announced a torrent and answers with
// compact peer lists. It can also serve fixed files, such as .torrent files by URL.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace httplib {
class Server;
}

namespace fixtures {

class Tracker {
public:
    Tracker();
    ~Tracker();
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    std::string announceUrl() const;  // "http://127.0.0.1:<port>/announce"
    // Serves body at "http://127.0.0.1:<port>" + path; returns that URL.
    std::string publish(const std::string& path, std::string body);
    // How many announces of this torrent (40 hex) said "started": one per peer that joined.
    int started(const std::string& infoHash) const;
    // Lists 127.0.0.1:port for the torrent as if a peer had announced there and gone away
    // without saying so, as a client that was killed leaves it.
    void addGonePeer(const std::string& infoHash, int port);

private:
    static std::string rawHash(const std::string& infoHash);
    std::string announce(const std::string& query, const std::string& remoteAddr);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    // info hash (raw 20 bytes) -> peers as (address, port)
    std::map<std::string, std::set<std::pair<std::string, int>>> swarms_;
    std::map<std::string, std::string> files_;
    std::map<std::string, int> started_;  // by raw info hash
};

}  // namespace fixtures
