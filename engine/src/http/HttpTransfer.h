// One HTTP(S) download into a single file: several ranged connections when the server takes
// byte ranges, one stream otherwise. Ranged downloads resume where they stopped, also after a
// restart (the remaining ranges are the saved state); a plain stream starts over. Bytes of two
// versions of the remote file are never stitched: a range is only accepted when it starts where
// it was asked and carries the version of the first response; otherwise the file starts again
// from 0.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <curl/curl.h>

#include "Backend.h"
#include "http/RemoteVersion.h"
#include "http/SegmentPlan.h"
#include "util/SpeedMeter.h"

namespace dlengine {

class HttpTransfer : public Transfer {
public:
    // A server that refuses connections is asked again until none has brought a byte for so
    // long.
    static constexpr std::chrono::seconds refusedGiveUp{60};

    explicit HttpTransfer(TransferSpec spec,
                          std::chrono::steady_clock::duration giveUpAfter = refusedGiveUp);
    ~HttpTransfer() override;

    void start() override;
    void pause() override;
    TransferProgress progress() override;
    std::optional<std::string> state() override;
    std::string initialState() override;
    void remove(bool withFiles) override;

private:
    struct Connection;
    // What a response showed of a remote file that no longer fits the bytes on disk.
    struct Change {
        bool ranged = false;
        int64_t size = -1;
    };

    void run();
    void openTarget();
    void fetch();
    // False, with the error set, once the file being written is no longer at the target.
    bool targetThere();
    std::unique_ptr<Connection> connect(size_t segment);  // mutex_ held
    // False when the transfer must stop with an error.
    bool finish(Connection& c, int result);
    // Drops what was fetched and begins again from byte 0; false once that happened too often.
    bool startOver(const Change& change);  // mutex_ held
    void resetPlan();                      // mutex_ held
    // Looks at a connection's response before its first byte is written; false refuses it.
    bool accept(Connection& c);
    static size_t onData(char* data, size_t size, size_t count, void* connection);
    // Writes a connection's bytes; what it gives less than len ends the connection.
    size_t write(Connection& c, char* data, size_t len);

    const TransferSpec spec_;
    const int connections_;
    const std::chrono::steady_clock::duration giveUpAfter_;
    int allowed_;  // connections the server takes; only the worker uses it
    std::chrono::steady_clock::time_point lastProgress_;  // a byte came; only the worker uses it

    std::mutex control_;  // serialises start, pause and remove
    std::thread worker_;
    std::atomic<bool> stop_{false};
    CURLM* multi_ = nullptr;  // the worker's, while it runs; mutex_
    std::atomic<bool> running_{false};

    std::mutex mutex_;  // what other threads read: the plan, the outcome
    bool ranged_;
    int64_t size_;  // -1 while unknown
    SegmentPlan plan_;
    RemoteVersion version_;  // of the first response; empty until one came
    int startsOver_ = 0;     // since the last start()
    bool created_ = false;   // the target file is ours
    bool complete_ = false;
    std::string error_;

    std::atomic<int64_t> downloaded_{0};
    int fd_ = -1;
    SpeedMeter meter_;
};

}  // namespace dlengine
