/*
 * Runs the engine as a separate process that a test can kill hard. The constructor forks, wires
 * one pipe to the child's stdin and another to its stdout, and execs the binary at
 * DLENGINE_CHILD_PATH with the storage folder, token and, when given, the byte limit as arguments.
 * It then blocks until the child's first stdout line and takes the port or error message from it.
 * kill9, also run by the destructor, sends SIGKILL, reaps the child and closes its stdin;
 * resetting pid_ and input_ to -1 makes a second call do nothing.
 */
#include "EngineChild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace enginetest {

EngineChild::EngineChild(const std::filesystem::path& storage, const std::string& token,
                         std::optional<int64_t> maxFileBytes) {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) {
        throw std::runtime_error("pipe");
    }
    const std::string limit = maxFileBytes ? std::to_string(*maxFileBytes) : std::string();
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork");
    }
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(in[1]);
        ::close(out[0]);
        const char* path = DLENGINE_CHILD_PATH;
        if (maxFileBytes) {
            ::execl(path, path, storage.c_str(), token.c_str(), limit.c_str(),
                    static_cast<char*>(nullptr));
        } else {
            ::execl(path, path, storage.c_str(), token.c_str(), static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    std::string line;
    char c = 0;
    // Reading one byte at a time stops exactly at the first newline; if the child exits first,
    // read returns 0 and line keeps whatever came.
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    ::close(out[0]);
    if (line.rfind("port ", 0) == 0) {
        port_ = std::stoi(line.substr(5));
    } else {
        // "port 8080" gives 8080; a line with neither prefix, even an empty one, is kept whole
        // after "the child said: ".
        error_ = line.rfind("error ", 0) == 0 ? line.substr(6) : "the child said: " + line;
    }
}

EngineChild::~EngineChild() {
    kill9();
}

void EngineChild::kill9() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

}  // namespace enginetest
