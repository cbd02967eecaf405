// The registry with a protocol whose transfers throw: the task that threw ends in error with
// the reason, and the engine and its other tasks go on.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "Backend.h"
#include "Engine.h"
#include "model/Json.h"
#include "store/Store.h"
#include "util/RandomId.h"

namespace dlengine {
namespace {

namespace fs = std::filesystem;
using model::Json;

// A transfer that never ends and, when its link says so, throws from one of its members.
class FaultyTransfer : public Transfer {
public:
    // Keeps the link so each member can decide whether to throw; only the exact links
    // "fake:progress" and "fake:state" make one throw.
    explicit FaultyTransfer(std::string url) : url_(std::move(url)) {}
    void start() override {}
    void pause() override {}
    // Returns the same fixed progress on every call and start() does nothing, so a task on any
    // other link never leaves running by itself.
    TransferProgress progress() override {
        if (url_ == "fake:progress") throw std::runtime_error("progress unreadable");
        return TransferProgress{1, 10, 0, false, {}};
    }
    std::optional<std::string> state() override {
        if (url_ == "fake:state") throw std::runtime_error("state unreadable");
        return std::string("{}");
    }
    void remove(bool) override {}

private:
    const std::string url_;
};

class FaultyBackend : public Backend {
public:
    // Claims every fake: link, so each task made in this fixture goes through FaultyTransfer.
    bool handles(const model::Request& req) const override { return req.url.starts_with("fake:"); }
    // Resolves any link to one 10-byte file named file.bin, without touching a network.
    model::Resource resolve(const model::Request& req, const BackendSettings&) override {
        return model::Resource{"file.bin", 10, false, {{"", "file.bin", 10, req}}, ""};
    }
    std::unique_ptr<Transfer> open(const TransferSpec& spec) override {
        return std::make_unique<FaultyTransfer>(spec.req.url);
    }
};

class EngineFaults : public ::testing::Test {
protected:
    EngineFaults() : root_(fs::temp_directory_path() / ("dlengine-faults-" + randomId())) {
        // Each fixture gets its own folder under the temp directory, so the database and the
        // output files of one test never meet those of another.
        fs::create_directories(root_);
        store_ = std::make_unique<Store>(root_ / "dlengine.db");
        std::vector<std::unique_ptr<Backend>> backends;
        backends.push_back(std::make_unique<FaultyBackend>());
        engine_ = std::make_unique<Engine>(*store_, std::move(backends));
    }
    // The engine goes first because it was built on a reference to the store; the folder is then
    // removed with errors ignored through the error code.
    ~EngineFaults() override {
        engine_.reset();
        store_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    std::string create(const std::string& url, const std::string& name) {
        model::CreateTask body;
        body.req = model::Request{url, std::nullopt, std::nullopt};
        body.opt = model::Options{name, (root_ / "out").string(), {}, std::nullopt};
        return engine_->create(body);
    }
    // Scans the whole task list for the id and returns a null Json when no listed task has it.
    Json task(const std::string& id) {
        for (const auto& text : engine_->list({}).tasks) {
            const Json t = Json::parse(*text);
            if (t.at("id") == id) return t;
        }
        return nullptr;
    }
    // Polls until the task leaves running; a hang guard, not a timing check.
    Json waitNotRunning(const std::string& id) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Json t = task(id);
        // Stops on the first status other than running, or after 20 seconds with the task still
        // running, so a task stuck in running fails the status check below instead of hanging the
        // test.
        while (t.at("status") == "running" && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            t = task(id);
        }
        return t;
    }

    fs::path root_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Engine> engine_;
};

TEST_F(EngineFaults, ATransferThatThrowsFailsItsTaskAndNothingElse) {
    struct Case {
        std::string url, reason;
    };
    const std::vector<Case> cases = {
        {"fake:progress", "progress unreadable"},
        {"fake:state", "state unreadable"},
    };
    // The healthy task is made first and checked after each faulty case, so a fault that takes
    // down more than its own task shows up.
    const std::string healthy = create("fake:fine", "fine.bin");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A distinct output name per case, faulty0.bin then faulty1.bin, so the faulty tasks never
        // write to the same file.
        const std::string id = create(c.url, "faulty" + std::to_string(n++) + ".bin");
        const Json t = waitNotRunning(id);
        EXPECT_EQ(t.at("status"), "error") << t.dump();
        // The error text only has to contain the thrown message; a task without an error field
        // reads as an empty string and fails here.
        EXPECT_NE(t.value("error", std::string()).find(c.reason), std::string::npos) << t.dump();
        EXPECT_EQ(task(healthy).at("status"), "running") << "another task went down with it";
    }
}

}  // namespace
}  // namespace dlengine
