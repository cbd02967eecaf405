// The engine in a child process (engine_child) on a given storage folder, to be killed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace enginetest {

class EngineChild {
public:
    // Starts the child and waits for its first line; maxFileBytes limits every file it writes.
    EngineChild(const std::filesystem::path& storage, const std::string& token,
                std::optional<int64_t> maxFileBytes = std::nullopt);
    ~EngineChild();  // kills it if still running
    EngineChild(const EngineChild&) = delete;
    EngineChild& operator=(const EngineChild&) = delete;

    int port() const { return port_; }  // 0 when Start failed
    const std::string& error() const { return error_; }
    void kill9();

private:
    pid_t pid_ = -1;
    int input_ = -1;  // the child's stdin: closing it lets it stop
    int port_ = 0;
    std::string error_;
};

}  // namespace enginetest
