#pragma once

#include <cstdint>

// The engine's log sink: each line the engine logs becomes a client.log record at the level it
// came with, its text after "engine: ". Called on the engine's threads.
class EngineLog {
public:
    static void write(int32_t level, const char* text);
};
