/*
 * Loads the engine library and starts the engine without blocking the caller's thread. start fills
 * the storage settings into the caller's config, copies it, and runs _ffiStart on a QtConcurrent
 * worker. The worker opens the library and starts it, returning either the port or the error text
 * in a Started value. The library path is a process-wide override when one is set, else
 * libdlengine.so beside the executable.
 */
#include "Core/Download/LibDlengine/entry/LibdlengineBootNative.h"

#include "common/utils/utils.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <stdexcept>

std::unique_ptr<LibdlengineBootNative> LibdlengineBootNative::create() {
    return std::unique_ptr<LibdlengineBootNative>(new LibdlengineBootNative);
}

namespace {
// A function-local static, so it exists on first use. Empty means no override was chosen.
QString& chosenLibrary() {
    static QString path;
    return path;
}
}  // namespace

QString LibdlengineBootNative::libraryPath() {
    if (!chosenLibrary().isEmpty()) return chosenLibrary();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libdlengine.so");
}

void LibdlengineBootNative::setLibraryPath(const QString& path) {
    chosenLibrary() = path;
}

LibdlengineBootNative::Started LibdlengineBootNative::_ffiStart(const StartConfig& config,
                                                                const QString& library) {
    Started started;
    try {
        // ffi is set before start runs, so a library that opened but failed to start is still
        // handed back.
        started.ffi = std::make_shared<LibdlengineFFi>(LibdlengineBind::open(library));
        started.port = started.ffi->start(config);
    } catch (const std::exception& e) {
        started.error = QString::fromUtf8(e.what());
    }
    return started;
}

QCoro::Task<qint64> LibdlengineBootNative::start(StartConfig& config) {
    config.storage = QString::fromLatin1("bolt");
    config.storageDir = Utils::getDefaultSavePath();
    config.refreshInterval = 0;
    // The worker captures its own copy, so it never reads the caller's config once the coroutine
    // has suspended.
    const StartConfig copy = config;
    const QString library = libraryPath();
    QFuture<Started> starting =
        QtConcurrent::run([copy, library] { return _ffiStart(copy, library); });
    const Started started = co_await starting;
    // Kept before the error is thrown, so a failed Start still leaves the opened library reachable
    // through library().
    if (started.ffi) _libdlengine = started.ffi;
    if (!started.error.isEmpty()) throw std::runtime_error(started.error.toStdString());
    co_return started.port;
}
