// A stand-in for the engine library whose Start hands back the port of an API that the test
// serves itself (STAND_IN_ENGINE_PORT), or fails with the text of STAND_IN_ENGINE_FAIL.
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
int stops = 0;
}

extern "C" {

struct Start_return {
    int64_t port;
    char* error;
};

__attribute__((visibility("default"))) Start_return Start(char*) {
    static std::string failure;
    if (const char* fail = std::getenv("STAND_IN_ENGINE_FAIL")) {
        failure = fail;
        return {0, failure.data()};
    }
    const char* port = std::getenv("STAND_IN_ENGINE_PORT");
    return {port ? std::atoll(port) : 0, nullptr};
}

__attribute__((visibility("default"))) void Stop() {
    ++stops;
}

__attribute__((visibility("default"))) void SetLogSink(void (*)(int32_t, const char*)) {}

__attribute__((visibility("default"))) int StandInStops() {
    return stops;
}
}
