// What a .torrent may cost before libtorrent builds it: libtorrent renames duplicate file paths
// in time that grows with the square of their number, so a file of many files, or of many
// paths that end up the same, is refused after decoding and before it is built.
#pragma once

#include <libtorrent/bdecode.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace metainfo {

inline constexpr int kMaxFiles = 100'000;
inline constexpr int kMaxDuplicatePaths = 1'000;
// The most one parse may take; a file that takes longer is given up.
inline constexpr std::chrono::seconds kParseBudget{5};

// Why the decoded metainfo `root` is refused; empty when it is not.
std::string tooCostly(const lt::bdecode_node& root);

// Runs `parse` on a thread of its own and waits for it at most kParseBudget. Past that it
// throws and leaves the thread to end by itself; nothing, not even the exit, waits for it.
template <class Parse>
auto withinBudget(Parse parse) -> decltype(parse()) {
    auto task = std::make_shared<std::packaged_task<decltype(parse())()>>(std::move(parse));
    auto result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_for(kParseBudget) != std::future_status::ready)
        throw std::runtime_error("it took too long to parse");
    return result.get();
}

}  // namespace metainfo
