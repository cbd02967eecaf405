// How a torrent's files appear to the engine: the resource's file list (padding left out,
// names sanitised and made unique) and where each file lands under a task's target. It keeps
// what it took from the metadata, not the metadata: a transfer holds its layout for as long as
// its torrent seeds, and the session has the torrent's own copy.
#pragma once

#include <libtorrent/torrent_info.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/Resource.h"

namespace dlengine::bt {

class TorrentLayout {
public:
    explicit TorrentLayout(const lt::torrent_info& info);
    explicit TorrentLayout(const std::shared_ptr<const lt::torrent_info>& info)
        : TorrentLayout(*info) {}

    model::Resource resource() const;
    // A torrent of one file at its top is written as the target itself; any other, one file
    // in a folder as well, is a folder there.
    bool singleFile() const { return !folder_; }
    size_t fileCount() const { return files_.size(); }
    // Resource file index -> the torrent's own file index.
    lt::file_index_t torrentIndex(size_t index) const { return files_[index].index; }
    int64_t fileSize(size_t index) const { return files_[index].size; }

    std::string savePath(const std::filesystem::path& target) const;
    // Every file's path relative to savePath(target).
    std::map<lt::file_index_t, std::string> renamedFiles(const std::filesystem::path& target) const;

private:
    struct File {
        lt::file_index_t index;
        std::string folder;  // "/"-separated, sanitised, empty for the top
        std::string name;    // sanitised, unique within its folder
        int64_t size = 0;
    };

    std::string name_;    // the torrent's, sanitised
    std::string hash_;    // hex info hash
    bool folder_ = true;  // the torrent's files are inside a folder of its name
    std::vector<File> files_;
};

}  // namespace dlengine::bt
