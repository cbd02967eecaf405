/*
 * Loads the QR library at most once with std::call_once, resolves three C entries by name into a
 * static table, and routes calls through them. If loading or any lookup fails, the table stays not
 * ok and each wrapper returns its fallback: false, nullptr or Refused.
 */
#include "widgets/QrCode/QrScanLibrary.h"

#include "Core/Log/LogAreas.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibrary>

#include <mutex>

namespace {
// Pointers matching the exported C entries. ok is set only when all three resolve.
struct Entries {
    bool (*hasCamera)() = nullptr;
    QObject* (*newFrameScanner)(QObject*) = nullptr;
    void (*readFile)(const QString*, QrCodeReader::Result*) = nullptr;
    bool ok = false;
};

Entries& entries() {
    static Entries e;
    return e;
}

std::once_flag& loading() {
    static std::once_flag once;
    return once;
}
}  // namespace

QString QrScanLibrary::fileName() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libtarvio_qrscan.so");
}

bool QrScanLibrary::load() {
    // call_once does not retry a failed load, so later calls just report the stored ok.
    std::call_once(loading(), [] {
        // Never unloaded: frame scanners and QML's multimedia types outlive any one page.
        static QLibrary library(fileName());
        Entries& e = entries();
        if (!library.load()) {
            qCWarning(lcApp).noquote() << "QR library:" << library.errorString();
            return;
        }
        e.hasCamera = reinterpret_cast<bool (*)()>(library.resolve("tarvio_qrscan_has_camera"));
        e.newFrameScanner = reinterpret_cast<QObject* (*)(QObject*)>(
            library.resolve("tarvio_qrscan_new_frame_scanner"));
        e.readFile = reinterpret_cast<void (*)(const QString*, QrCodeReader::Result*)>(
            library.resolve("tarvio_qrscan_read_file"));
        e.ok = e.hasCamera && e.newFrameScanner && e.readFile;
        if (!e.ok) qCWarning(lcApp).noquote() << "QR library:" << fileName() << "lacks an entry";
    });
    return entries().ok;
}

// Unlike load, this never tries to load; it reports false until a load has succeeded.
bool QrScanLibrary::loaded() {
    return entries().ok;
}

bool QrScanLibrary::hasCamera() {
    return load() && entries().hasCamera();
}

QObject* QrScanLibrary::newFrameScanner(QObject* parent) {
    return load() ? entries().newFrameScanner(parent) : nullptr;
}

QrCodeReader::Result QrScanLibrary::readFile(const QString& path) {
    // Starts as Refused, so a missing library gives the same outcome as an unreadable picture.
    QrCodeReader::Result result{QrCodeReader::Outcome::Refused, {}};
    if (load()) entries().readFile(&path, &result);
    return result;
}
