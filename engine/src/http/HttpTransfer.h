// One HTTP(S) download into a single file: several ranged connections when the server takes
// byte ranges, one stream otherwise. Ranged downloads resume where they stopped, also after a
// restart (the remaining ranges are the saved state); a plain stream starts over.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Backend.h"
#include "http/SegmentPlan.h"
#include "util/SpeedMeter.h"

namespace dlengine {

class HttpTransfer : public Transfer {
public:
    explicit HttpTransfer(TransferSpec spec);
    ~HttpTransfer() override;

    void start() override;
    void pause() override;
    TransferProgress progress() override;
    std::string state() override;
    void remove(bool withFiles) override;

private:
    struct Connection;

    void run();
    void openTarget();
    void fetch();
    std::unique_ptr<Connection> connect(size_t segment);
    // False when the transfer must stop with an error.
    bool finish(Connection& c, int result);
    static size_t onData(char* data, size_t size, size_t count, void* connection);

    const TransferSpec spec_;
    const bool ranged_;
    int64_t size_;  // -1 while unknown
    int connections_;

    std::mutex control_;  // serialises start, pause and remove
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};

    std::mutex mutex_;  // what other threads read: the plan, the outcome
    SegmentPlan plan_;
    bool created_ = false;  // the target file is ours
    bool complete_ = false;
    std::string error_;

    std::atomic<int64_t> downloaded_{0};
    int fd_ = -1;
    SpeedMeter meter_;
};

}  // namespace dlengine
