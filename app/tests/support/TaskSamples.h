// Tasks and engine answers the window and page tests put on the downloads page.
#pragma once

#include "Core/Download/LibDlengine/api/api.h"

#include <QString>

namespace TaskSamples {

// The info-hash of sample task i: i in hex, padded to 40 digits.
QString hashOf(int i);
QString magnetOf(int i);

// The engine's view of task i: running, `done` of 1000 bytes, at `speed` bytes a second.
api::Task engineTask(int i, qint64 done, qint64 speed);

// A resolve of "pack" with two files of 5 bytes.
api::ResolveResult twoFiles();

}  // namespace TaskSamples
