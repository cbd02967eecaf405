#pragma once

#include "Core/Download/LibDlengine/entry/LibdlengineBootNative.h"

// The process-wide engine loader.
class LibdlengineBoot {
public:
    // Made on first use and never destroyed: the engine may serve until the process ends.
    static LibdlengineBootNative& instance();
};
