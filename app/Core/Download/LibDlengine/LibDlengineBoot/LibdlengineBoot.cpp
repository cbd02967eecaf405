/*
 * Hands out one loader made on first call and released from its unique_ptr, so it is never
 * deleted.
 */
#include "Core/Download/LibDlengine/LibDlengineBoot/LibdlengineBoot.h"

LibdlengineBootNative& LibdlengineBoot::instance() {
    static LibdlengineBootNative* const loader = LibdlengineBootNative::create().release();
    return *loader;
}
