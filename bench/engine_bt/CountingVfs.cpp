/*
 * Wraps SQLite's default VFS so that every write through it adds its byte count to a process-wide
 * total. countSqliteWrites copies the default VFS and makes each file object larger, with a small
 * header in front of the real file. It also installs an xOpen that opens the real file behind the
 * header and registers the copy as the new default. Every method of the wrapping file forwards to
 * the real file's method, and only xWrite counts. Files opened before the call keep the real VFS
 * and are not counted.
 */
#include "CountingVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace bench {

namespace {

// Atomic, so writes from several threads add up without a lock.
std::atomic<int64_t> written{0};
sqlite3_vfs* real = nullptr;
// Static storage, because SQLite keeps pointers to this VFS and its methods after registration.
sqlite3_vfs counting;
sqlite3_io_methods methods;

// The real file follows this header in the memory SQLite gives the file.
struct File {
    sqlite3_file base;
    // szOsFile is the header's size plus the real file's size, so this + 1 lands on the real
    // file's memory.
    sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* of(sqlite3_file* f) {
    return reinterpret_cast<File*>(f);
}

int xClose(sqlite3_file* f) {
    return of(f)->inner()->pMethods->xClose(of(f)->inner());
}
int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
    return of(f)->inner()->pMethods->xRead(of(f)->inner(), p, n, at);
}
int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    // n is added before the call is forwarded, so a write that fails is counted too.
    written += n;
    return of(f)->inner()->pMethods->xWrite(of(f)->inner(), p, n, at);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return of(f)->inner()->pMethods->xTruncate(of(f)->inner(), size);
}
int xSync(sqlite3_file* f, int flags) {
    return of(f)->inner()->pMethods->xSync(of(f)->inner(), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return of(f)->inner()->pMethods->xFileSize(of(f)->inner(), size);
}
int xLock(sqlite3_file* f, int level) {
    return of(f)->inner()->pMethods->xLock(of(f)->inner(), level);
}
int xUnlock(sqlite3_file* f, int level) {
    return of(f)->inner()->pMethods->xUnlock(of(f)->inner(), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return of(f)->inner()->pMethods->xCheckReservedLock(of(f)->inner(), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return of(f)->inner()->pMethods->xFileControl(of(f)->inner(), op, arg);
}
int xSectorSize(sqlite3_file* f) {
    return of(f)->inner()->pMethods->xSectorSize(of(f)->inner());
}
int xDeviceCharacteristics(sqlite3_file* f) {
    return of(f)->inner()->pMethods->xDeviceCharacteristics(of(f)->inner());
}
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
    return of(f)->inner()->pMethods->xShmMap(of(f)->inner(), region, size, extend, p);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return of(f)->inner()->pMethods->xShmLock(of(f)->inner(), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) {
    of(f)->inner()->pMethods->xShmBarrier(of(f)->inner());
}
int xShmUnmap(sqlite3_file* f, int remove) {
    return of(f)->inner()->pMethods->xShmUnmap(of(f)->inner(), remove);
}

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = of(f);
    // The real VFS opens into the space after the header. The pMethods it leaves there tells
    // whether the open got far enough to need closing.
    const int rc = real->xOpen(real, name, file->inner(), flags, outFlags);
    // Memory maps would write without xWrite: version 2 methods have none.
    file->base.pMethods = file->inner()->pMethods ? &methods : nullptr;
    return rc;
}

}  // namespace

void countSqliteWrites() {
    // Looked up before registering, so real is the previous default and not this wrapper.
    real = sqlite3_vfs_find(nullptr);
    counting = *real;
    counting.zName = "counting";
    // For example, a real szOsFile of 120 with an 8-byte sqlite3_file header on a 64-bit build
    // gives 128 bytes per file. The real file gets the last 120 of them.
    counting.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    counting.xOpen = xOpen;
    // The two trailing nulls are the xFetch and xUnfetch slots, which the version number 2 tells
    // SQLite not to use.
    methods = sqlite3_io_methods{2,
                                 xClose,
                                 xRead,
                                 xWrite,
                                 xTruncate,
                                 xSync,
                                 xFileSize,
                                 xLock,
                                 xUnlock,
                                 xCheckReservedLock,
                                 xFileControl,
                                 xSectorSize,
                                 xDeviceCharacteristics,
                                 xShmMap,
                                 xShmLock,
                                 xShmBarrier,
                                 xShmUnmap,
                                 nullptr,
                                 nullptr};
    // The 1 makes it the default, so any open that names no VFS goes through it.
    sqlite3_vfs_register(&counting, 1);
}

// Returns the running total since the start. Callers subtract an earlier reading to get one
// round's bytes.
int64_t sqliteBytesWritten() {
    return written;
}

}  // namespace bench
