// A BitTorrent seeder on 127.0.0.1: makes torrents of generated files in its own temporary
// folder and seeds them, with DHT, local discovery and port mapping off.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fixtures {

struct SeedFile {
    std::string path;  // inside the torrent, "/"-separated, without the torrent's name
    int64_t size = 0;
};

// A file of a hand-made torrent: its path list goes into the info dictionary unchanged.
struct RawSeedFile {
    std::vector<std::string> path;
    int64_t size = 0;
};

struct SeededTorrent {
    std::string name;
    std::string infoHash;  // 40 hex digits
    std::string metainfo;  // the bencoded .torrent
    std::filesystem::path torrentFile;
    std::vector<std::filesystem::path> content;  // seeded files, torrent order, no padding
    std::vector<int64_t> sizes;                  // same order
    int64_t size = 0;
    std::string magnet(const std::string& tracker = {}) const;
};

// How a made torrent differs from a plain public one.
struct SeedOptions {
    bool isPrivate = false;
    // Listed ahead of the seeder's tracker, in a tier of its own (one that is down, say).
    std::string firstTracker;
};

class Seeder {
public:
    // Without uTP the seeder answers TCP only, and a uTP SYN gets no answer.
    explicit Seeder(bool utp = true);
    ~Seeder();
    Seeder(const Seeder&) = delete;
    Seeder& operator=(const Seeder&) = delete;

    // One file named name when files holds one entry with an empty path, else a folder name
    // holding files. Hybrid (v1 + v2) metadata, so files are padded to piece boundaries. With a
    // tracker, returns once the tracker knows this seeder.
    SeededTorrent add(const std::string& name, const std::vector<SeedFile>& files,
                      const std::string& tracker = {}, int pieceSize = 64 * 1024,
                      const SeedOptions& options = {});
    // A v1 torrent whose info dictionary carries the names exactly as given, however hostile.
    SeededTorrent addHandMade(const std::string& name, const std::vector<RawSeedFile>& files,
                              const std::string& tracker = {});

    void limitUpload(const SeededTorrent& t, int bytesPerSecond);
    int64_t uploaded() const;  // payload bytes sent over all torrents since they were added
    int64_t accepted() const;  // connections the seeder accepted by TCP
    int port() const;
    std::filesystem::path folder() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace fixtures
