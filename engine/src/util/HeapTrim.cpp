/*
 * Times and performs the heap trim; trimming does nothing outside glibc.
 */
#include "HeapTrim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace dlengine {

bool HeapTrim::take(Clock::time_point now) {
    if (!dueAt_ || now < *dueAt_) return false;
    // Clearing dueAt_ makes take true once per due().
    dueAt_.reset();
    return true;
}

void HeapTrim::trim() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace dlengine
