// SQLite's default file system, made the default once more with a count of the bytes written
// through it: what the engine's store writes, journal and checkpoints included.
#pragma once

#include <cstdint>

namespace bench {

void countSqliteWrites();  // before the store opens
int64_t sqliteBytesWritten();

}  // namespace bench
