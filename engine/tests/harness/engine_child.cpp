// Runs the engine in a process of its own, for tests that kill it or limit its file sizes.
// Arguments: storage folder, token, and optionally the largest file size in bytes it may write.
// Prints "port N" (or "error TEXT") on one line, then serves until its input closes.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "dlengine/dlengine.h"
#include "model/Json.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: engine_child STORAGE TOKEN [MAX_FILE_BYTES]\n";
        return 2;
    }
    if (argc > 3) {
        // Writes past the limit fail with EFBIG instead of ending the process.
        signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = std::stoull(argv[3]);
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
    }
    dlengine::model::Json config = {{"network", "tcp"},    {"address", "127.0.0.1:0"},
                                    {"storage", "bolt"},   {"storageDir", argv[1]},
                                    {"apiToken", argv[2]}, {"btDiscovery", false}};
    std::string text = config.dump();
    const Start_return r = Start(text.data());
    if (r.r1 != nullptr) {
        std::cout << "error " << r.r1 << std::endl;
        return 1;
    }
    std::cout << "port " << r.r0 << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    Stop();
    return 0;
}
