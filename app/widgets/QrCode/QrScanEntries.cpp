// The entries of libtarvio_qrscan.so, which QrScanLibrary resolves by name.
#include "widgets/QrCode/QrCodeReader.h"
#include "widgets/QrCode/QrFrameScanner.h"

#include <QCameraDevice>
#include <QMediaDevices>

extern "C" {
// True when Qt reports at least one video input.
Q_DECL_EXPORT bool tarvio_qrscan_has_camera() {
    return !QMediaDevices::videoInputs().isEmpty();
}

Q_DECL_EXPORT QObject* tarvio_qrscan_new_frame_scanner(QObject* parent) {
    return new QrFrameScanner(parent);
}

// Pointers in and out let the caller pass Qt types across the C linkage without returning a class
// by value.
Q_DECL_EXPORT void tarvio_qrscan_read_file(const QString* path, QrCodeReader::Result* result) {
    *result = QrCodeReader::readFile(*path);
}
}
