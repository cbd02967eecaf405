// What the BitTorrent tests share: a tracker, a seeder, a download folder and a backend on
// 127.0.0.1 with discovery off.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Seeder.h"
#include "Tracker.h"
#include "bt/BtBackend.h"

namespace dlengine::bt {

class BtTestBed : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static BtOptions localOptions();
    void restartBackend();  // a new backend; transfers must be gone first

    // Polls until done() holds or the limit passes (a hang guard, not a timing check).
    static bool waitFor(const std::function<bool()>& done,
                        std::chrono::seconds limit = std::chrono::seconds(60));
    static bool waitComplete(Transfer& t, std::chrono::seconds limit = std::chrono::seconds(90));

    static model::Request request(const std::string& url, const std::string& tracker = {});
    TransferSpec spec(const model::Request& req, const model::Resource& res,
                      const std::string& name, std::vector<int64_t> select = {}) const;

    static std::string readAll(const std::filesystem::path& p);
    // Regular files below root, as paths relative to root.
    static std::vector<std::string> filesBelow(const std::filesystem::path& root);

    std::unique_ptr<fixtures::Tracker> tracker;
    std::unique_ptr<fixtures::Seeder> seeder;
    std::unique_ptr<BtBackend> backend;
    std::filesystem::path downloads;
};

}  // namespace dlengine::bt
