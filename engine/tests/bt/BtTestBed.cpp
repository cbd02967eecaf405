/*
 * Builds each test's environment in order: tracker and seeder, then a download folder under the
 * system temp directory with a random suffix, then a backend from localOptions. TearDown drops
 * them in reverse order and deletes the folder, ignoring errors. The helpers poll in 100 ms steps,
 * build requests and transfer specs rooted in that folder, and read files back for comparison.
 */
#include "BtTestBed.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace dlengine::bt {

namespace fs = std::filesystem;

void BtTestBed::SetUp() {
    tracker = std::make_unique<fixtures::Tracker>();
    seeder = std::make_unique<fixtures::Seeder>();
    downloads =
        fs::temp_directory_path() / ("dlengine-bt-" + std::to_string(std::random_device{}()));
    fs::create_directories(downloads);
    backend = std::make_unique<BtBackend>(localOptions());
}

void BtTestBed::TearDown() {
    // Reverse of SetUp, so the backend goes while its seeder and tracker still exist.
    backend.reset();
    seeder.reset();
    tracker.reset();
    std::error_code ec;
    // The error_code overload keeps a failed delete from throwing out of TearDown.
    fs::remove_all(downloads, ec);
}

BtOptions BtTestBed::localOptions() {
    BtOptions o;
    o.discovery = false;
    o.loopbackOnly = true;
    return o;
}

void BtTestBed::restartBackend() {
    backend.reset();
    backend = std::make_unique<BtBackend>(localOptions());
}

bool BtTestBed::waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // done() is evaluated before the deadline check, so it runs at least once even with a zero
    // limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

bool BtTestBed::waitComplete(Transfer& t, std::chrono::seconds limit) {
    return waitFor(
               [&] {
                   const TransferProgress p = t.progress();
                   // An error also ends the wait; the completion test after it then gives false.
                   return p.complete || !p.error.empty();
               },
               limit) &&
           t.progress().complete;
}

model::Request BtTestBed::request(const std::string& url, const std::string& tracker) {
    model::Request req;
    req.url = url;
    req.extra = nlohmann::json{{"trackers", nlohmann::json::array()}};
    // With no tracker the key still holds an empty array.
    if (!tracker.empty()) (*req.extra)["trackers"].push_back(tracker);
    return req;
}

TransferSpec BtTestBed::spec(const model::Request& req, const model::Resource& res,
                             const std::string& name, std::vector<int64_t> select) const {
    TransferSpec s;
    s.taskId = name;
    s.req = req;
    s.res = res;
    s.opts.name = name;
    s.opts.path = downloads.string();
    s.opts.selectFiles = std::move(select);
    s.target = downloads / name;
    return s;
}

std::string BtTestBed::readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> BtTestBed::filesBelow(const fs::path& root) {
    std::vector<std::string> out;
    std::error_code ec;
    // A missing or unreadable root ends the loop at once and gives an empty list.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file())
            out.push_back(it->path().lexically_relative(root).generic_string());
    }
    // Sorted so tests can compare against a fixed vector.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace dlengine::bt
