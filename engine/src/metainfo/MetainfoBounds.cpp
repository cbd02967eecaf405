#include "MetainfoBounds.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <unordered_set>

namespace metainfo {

namespace {

// A file's path as libtorrent will compare it, near enough: elements it drops are left out and
// case is ignored, so paths that differ only there count as the same.
std::string comparablePath(const lt::bdecode_node& file) {
    lt::bdecode_node path = file.dict_find_list("path.utf-8");
    if (!path) path = file.dict_find_list("path");
    std::string joined;
    for (int i = 0; path && i < path.list_size(); ++i) {
        const auto element = path.list_string_value_at(i);
        if (element.empty() || element == "." || element == "..") continue;
        joined += '/';
        std::transform(element.begin(), element.end(), std::back_inserter(joined),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    return joined;
}

// Files below a v2 "file tree" node, counted up to `limit` + 1.
int countTreeFiles(const lt::bdecode_node& node, int limit) {
    int count = 0;
    for (int i = 0; i < node.dict_size() && count <= limit; ++i) {
        const auto [key, child] = node.dict_at(i);
        if (key.empty())
            ++count;
        else if (child.type() == lt::bdecode_node::dict_t)
            count += countTreeFiles(child, limit - count);
    }
    return count;
}

}  // namespace

std::string tooCostly(const lt::bdecode_node& root) {
    if (root.type() != lt::bdecode_node::dict_t) return {};
    const lt::bdecode_node info = root.dict_find_dict("info");
    if (!info) return {};
    const std::string tooMany = "more than " + std::to_string(kMaxFiles) + " files";
    if (const lt::bdecode_node tree = info.dict_find_dict("file tree");
        tree && countTreeFiles(tree, kMaxFiles) > kMaxFiles)
        return tooMany;
    const lt::bdecode_node files = info.dict_find_list("files");
    if (!files) return {};
    if (files.list_size() > kMaxFiles) return tooMany;
    std::unordered_set<std::string> seen;
    int duplicates = 0;
    for (int i = 0; i < files.list_size(); ++i) {
        const lt::bdecode_node file = files.list_at(i);
        if (file.type() != lt::bdecode_node::dict_t) continue;
        if (!seen.insert(comparablePath(file)).second && ++duplicates > kMaxDuplicatePaths)
            return "more than " + std::to_string(kMaxDuplicatePaths) + " duplicate file paths";
    }
    return {};
}

}  // namespace metainfo
