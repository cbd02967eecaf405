#pragma once

#include "Core/Download/LibDlengine/LibdlengineFFi.h"
#include "Core/Download/LibDlengine/StartConfig.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

// Loads the engine library from the application's own folder and starts it.
class LibdlengineBootNative {
public:
    // A loader that has not opened the library yet.
    static std::unique_ptr<LibdlengineBootNative> create();
    // libdlengine.so beside the executable, unless a test chose another library.
    static QString libraryPath();
    static void setLibraryPath(const QString& path);

    // Fills storage, storageDir (the default save folder, made when missing) and
    // refreshInterval into `config` before its first suspension, then opens the library and
    // calls Start on a worker thread; gives the API's port. The library stays loaded and the
    // engine keeps serving after the worker has ended.
    QCoro::Task<qint64> start(StartConfig& config);
    // The opened library, or none before a start opened it; DownloadManager::shutdown stops
    // the engine through it.
    std::shared_ptr<LibdlengineFFi> library() const { return _libdlengine; }

private:
    struct Started {
        std::shared_ptr<LibdlengineFFi> ffi;  // set once the library is open
        qint64 port = 0;
        QString error;  // empty when the engine started
    };
    LibdlengineBootNative() = default;
    static Started _ffiStart(const StartConfig& config, const QString& library);

    std::shared_ptr<LibdlengineFFi> _libdlengine;
};
