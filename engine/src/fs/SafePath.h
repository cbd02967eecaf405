// Joins names that come from outside (API bodies, torrents, servers) under a root folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace dlengine {

// Longer names are refused by the file systems the engine writes to.
constexpr size_t maxNameBytes = 255;

// A file or folder name with separators, control characters and the dot names replaced, and
// shortened to maxNameBytes at a UTF-8 character boundary keeping its extension; never empty.
std::string sanitizeName(std::string_view name);

// root joined with a relative path whose every component is sanitised; the result always lies
// inside root.
std::filesystem::path confinedJoin(const std::filesystem::path& root, std::string_view relative);

// True when path, after normalising, is root itself or lies below it.
bool isInside(const std::filesystem::path& root, const std::filesystem::path& path);

// path itself when nothing exists there and taken() does not claim it, else the first free of
// "name (1).ext", "name (2).ext"..., the name shortened to keep within maxNameBytes.
std::filesystem::path freePath(const std::filesystem::path& path,
                               const std::function<bool(const std::filesystem::path&)>& taken = {});

}  // namespace dlengine
