#include "fs/SafePath.h"

#include <algorithm>
#include <string>

#include "EngineError.h"

namespace dlengine {

namespace fs = std::filesystem;

namespace {

// A folder holding this many copies of one name is not worth searching further.
constexpr int maxFreeNameTries = 10000;
// A longer "extension" is part of the name, shortened with it.
constexpr size_t maxExtensionBytes = 32;

// name with tail put before its extension, its stem shortened at a character boundary so that
// the whole keeps within maxNameBytes.
std::string fitName(std::string_view name, std::string_view tail) {
    const size_t dot = name.rfind('.');
    const bool hasExtension =
        dot != std::string_view::npos && dot > 0 && name.size() - dot <= maxExtensionBytes;
    const std::string_view extension = hasExtension ? name.substr(dot) : std::string_view();
    std::string_view stem = name.substr(0, name.size() - extension.size());
    const size_t room = maxNameBytes - std::min(maxNameBytes, tail.size() + extension.size());
    if (stem.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) {
            --cut;  // never half a character
        }
        stem = stem.substr(0, cut);
    }
    return std::string(stem) + std::string(tail) + std::string(extension);
}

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
    return out.size() > maxNameBytes ? fitName(out, {}) : out;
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
    const std::string name = path.filename().string();
    for (int i = 1; i <= maxFreeNameTries; ++i) {
        fs::path candidate = path.parent_path() / fitName(name, " (" + std::to_string(i) + ")");
        if (isFree(candidate)) {
            return candidate;
        }
    }
    throw EngineError("no free name for " + path.string() + " after " +
                      std::to_string(maxFreeNameTries) + " tries");
}

}  // namespace dlengine
