/*
 * Builds the engine's view of a torrent's files from its metadata. Pad files are dropped, each
 * path is split and sanitised, the leading torrent-name folder of a multi-file torrent is removed,
 * and names that clash within a folder get a numbered suffix. The constructor fills files_ once;
 * resource(), savePath() and renamedFiles() only read that list, so savePath and renamedFiles must
 * be given the same target to agree. A lone top-level file is placed as the target itself, and
 * anything else becomes a folder at the target.
 */
#include "bt/TorrentLayout.h"

#include <set>

#include "bt/TorrentSource.h"
#include "fs/SafePath.h"

namespace dlengine::bt {

namespace {

// Splits on both slash kinds and drops empty, "." and ".." parts, each kept part being sanitised;
// for example "a//../b" yields {"a", "b"}.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : path) {
        if (c == '/' || c == '\\') {
            if (!part.empty() && part != "." && part != "..") parts.push_back(sanitizeName(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty() && part != "." && part != "..") parts.push_back(sanitizeName(part));
    return parts;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// name, else "name (1).ext", "name (2).ext"... so that no two entries of a folder clash.
std::string unique(const std::string& name, const std::string& folder,
                   const std::set<std::string>& taken) {
    // Names are checked joined with their folder, so the same name in different folders never
    // clashes.
    if (!taken.count(joined(folder, name))) return name;
    const auto dot = name.rfind('.');
    // A dot at position 0 is not an extension: ".bashrc" becomes ".bashrc (1)", while "x.tar.gz"
    // becomes "x.tar (1).gz".
    const bool hasExt = dot != std::string::npos && dot != 0;
    const std::string stem = hasExt ? name.substr(0, dot) : name;
    const std::string ext = hasExt ? name.substr(dot) : "";
    for (int i = 1;; ++i) {
        std::string candidate = stem + " (" + std::to_string(i) + ")" + ext;
        if (!taken.count(joined(folder, candidate))) return candidate;
    }
}

}  // namespace

TorrentLayout::TorrentLayout(const lt::torrent_info& info)
    : name_(sanitizeName(info.name())), hash_(TorrentSource::hashHex(info.info_hashes())) {
    const lt::file_storage& storage = info.files();
    std::vector<lt::file_index_t> real;
    for (const lt::file_index_t i : storage.file_range()) {
        if (!storage.pad_file_at(i)) real.push_back(i);
    }
    // Paths inside a multi-file torrent start with the torrent's name, which the task's own
    // name replaces.
    folder_ = real.size() != 1 ||
              storage.file_path(real.front()).find_first_of("/\\") != std::string::npos;
    // Holds both folder paths and file paths, so a file cannot be named like a folder already
    // recorded in the same parent.
    std::set<std::string> taken;  // files and folders, relative to the target
    files_.reserve(real.size());
    for (const lt::file_index_t i : real) {
        std::vector<std::string> parts = components(storage.file_path(i));
        // The first part is dropped only when more parts follow, so a multi-file torrent's file
        // with no folder in its path keeps its name.
        if (folder_ && parts.size() > 1) parts.erase(parts.begin());
        std::string folder;
        for (size_t k = 0; k + 1 < parts.size(); ++k) {
            folder = joined(folder, parts[k]);
            taken.insert(folder);
        }
        // A path with no usable part, such as "..", is named "_".
        std::string name = unique(parts.empty() ? "_" : parts.back(), folder, taken);
        taken.insert(joined(folder, name));
        files_.push_back({i, std::move(folder), std::move(name), storage.file_size(i)});
    }
}

model::Resource TorrentLayout::resource() const {
    model::Resource res;
    res.name = name_;
    res.hash = hash_;
    // Each file here comes from a torrent, so the resource is not marked as supporting byte
    // ranges.
    res.range = false;
    for (const File& f : files_) {
        model::FileInfo info;
        info.path = f.folder;
        info.name = f.name;
        info.size = f.size;
        res.size += info.size;
        res.files.push_back(std::move(info));
    }
    return res;
}

std::string TorrentLayout::savePath(const std::filesystem::path& target) const {
    // For a single file, the target's parent is the save path and the file's name comes from
    // renamedFiles.
    return (singleFile() ? target.parent_path() : target).string();
}

std::map<lt::file_index_t, std::string> TorrentLayout::renamedFiles(
    const std::filesystem::path& target) const {
    std::map<lt::file_index_t, std::string> renamed;
    if (singleFile()) {
        // The lone file takes the target's own file name, not the name stored in the torrent.
        renamed[files_.front().index] = sanitizeName(target.filename().string());
        return renamed;
    }
    for (const File& f : files_) {
        // Joined through confinedJoin and made relative to target again, so each entry is a
        // "/"-separated path below savePath(target), which for a folder layout is the target
        // itself.
        renamed[f.index] = confinedJoin(target, joined(f.folder, f.name))
                               .lexically_relative(target)
                               .generic_string();
    }
    return renamed;
}

}  // namespace dlengine::bt
