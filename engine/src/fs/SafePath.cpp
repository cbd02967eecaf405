#include "fs/SafePath.h"

#include <string>

#include "EngineError.h"

namespace dlengine {

namespace fs = std::filesystem;

namespace {

// A folder holding this many copies of one name is not worth searching further.
constexpr int maxFreeNameTries = 10000;

}  // namespace

std::string sanitizeName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7f || c == '/' || c == '\\') ? '_' : c;
    }
    if (out.empty() || out == "." || out == "..") {
        return "_";
    }
    return out;
}

fs::path confinedJoin(const fs::path& root, std::string_view relative) {
    fs::path out = root;
    std::string part;
    auto flush = [&] {
        if (!part.empty() && part != ".") {
            out /= sanitizeName(part);
        }
        part.clear();
    };
    for (const char c : relative) {
        if (c == '/' || c == '\\') {
            flush();
        } else {
            part += c;
        }
    }
    flush();
    return out;
}

bool isInside(const fs::path& root, const fs::path& path) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(root, ec);
    if (ec) {
        return false;
    }
    const fs::path p = fs::weakly_canonical(path, ec);
    if (ec) {
        return false;
    }
    if (!r.has_filename() && r.has_relative_path()) {
        r = r.parent_path();  // "/a/b/" ends in an empty element that no path below it has
    }
    auto ri = r.begin();
    auto pi = p.begin();
    for (; ri != r.end(); ++ri, ++pi) {
        if (pi == p.end() || *ri != *pi) {
            return false;
        }
    }
    return true;
}

fs::path freePath(const fs::path& path, const std::function<bool(const fs::path&)>& taken) {
    std::error_code ec;
    const auto isFree = [&](const fs::path& p) {
        return !fs::exists(fs::symlink_status(p, ec)) && !(taken && taken(p));
    };
    if (isFree(path)) {
        return path;
    }
    const fs::path stem = path.stem();
    const fs::path ext = path.extension();
    for (int i = 1; i <= maxFreeNameTries; ++i) {
        fs::path candidate =
            path.parent_path() / (stem.string() + " (" + std::to_string(i) + ")" + ext.string());
        if (isFree(candidate)) {
            return candidate;
        }
    }
    throw EngineError("no free name for " + path.string() + " after " +
                      std::to_string(maxFreeNameTries) + " tries");
}

}  // namespace dlengine
