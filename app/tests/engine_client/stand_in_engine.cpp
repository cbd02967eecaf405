// A stand-in for the engine library with its entry points, so that the binding can be
// checked byte for byte: what Start was handed, what it answers, how often Stop ran.
#include <dlengine/dlengine.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {
std::string lastConfig;
int stops = 0;
}  // namespace

extern "C" {

DLENGINE_EXPORT Start_return Start(char* config) {
    lastConfig = config;
    // Non-ASCII on purpose: the client must decode the engine's text as UTF-8.
    static char failure[] = "存储目录不可用: storage unavailable";
    if (lastConfig.find("\"address\":\"fail\"") != std::string::npos) return {0, failure};
    return {54321, nullptr};
}

DLENGINE_EXPORT void Stop() {
    ++stops;
}

DLENGINE_EXPORT void SetLogSink(DlengineLogSink) {}

__attribute__((visibility("default"))) const char* StandInLastConfig() {
    return lastConfig.c_str();
}

__attribute__((visibility("default"))) int StandInStops() {
    return stops;
}
}
