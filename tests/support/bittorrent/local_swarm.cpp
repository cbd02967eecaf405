// The tracker and the seeder as a process, for trying the client by hand against 127.0.0.1.
// Usage: local_swarm <seeds.json> <out.json>. The seeds file lists torrents to generate and seed:
// [{"name": "a.bin", "files": [{"path": "", "size": 1048576}]}, ...], where one file with an
// empty path is a single-file torrent and paths make a folder; an entry's optional
// "uploadLimit" holds the seeder to that many bytes a second for that torrent. Once every torrent
// is seeded and known to the tracker, writes <out.json> ({"announce", "trackerList", "torrents":
// [{"name", "infoHash", "size", "files": [{"path", "size"}], "content": [seeded file paths],
// "torrentFile"}]}),
// prints "ready", and serves until its standard input closes.
#include "Seeder.h"
#include "Tracker.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: local_swarm <seeds.json> <out.json>\n";
        return 2;
    }
    std::ifstream seedsFile(argv[1]);
    const nlohmann::json seeds = nlohmann::json::parse(seedsFile);

    fixtures::Tracker tracker;
    fixtures::Seeder seeder;
    const std::string announce = tracker.announceUrl();
    nlohmann::json out = {{"announce", announce},
                          {"trackerList", tracker.publish("/trackers.txt", announce + "\n")},
                          {"torrents", nlohmann::json::array()}};
    for (const auto& entry : seeds) {
        std::vector<fixtures::SeedFile> files;
        for (const auto& file : entry.at("files"))
            files.push_back({file.at("path").get<std::string>(), file.at("size").get<int64_t>()});
        const fixtures::SeededTorrent torrent =
            seeder.add(entry.at("name").get<std::string>(), files, announce);
        if (entry.contains("uploadLimit"))
            seeder.limitUpload(torrent, entry.at("uploadLimit").get<int>());
        nlohmann::json content = nlohmann::json::array();
        for (const auto& path : torrent.content) content.push_back(path.string());
        out["torrents"].push_back({{"name", torrent.name},
                                   {"infoHash", torrent.infoHash},
                                   {"size", torrent.size},
                                   {"files", entry.at("files")},
                                   {"content", content},
                                   {"torrentFile", torrent.torrentFile.string()}});
    }
    std::ofstream(argv[2]) << out.dump(2) << '\n';
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
