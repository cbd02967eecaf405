#pragma once

#include "widgets/QrCode/QrCodeReader.h"

#include <QString>

class QObject;

// QtMultimedia, its audio stack and ZXing live in a library of their own beside the executable
// ("libtarvio_qrscan.so"), loaded when a QR page first needs them: a start maps none of them.
// Without the library no camera is found and every picture is refused.
class QrScanLibrary {
public:
    // Loads the library once; true when it and all its entries were found. UI thread first.
    static bool load();
    static bool loaded();

    static bool hasCamera();
    // A decoder of camera frames (properties "videoSink" and "active", signal
    // "decoded(QString)"), or nullptr without the library.
    static QObject* newFrameScanner(QObject* parent);
    static QrCodeReader::Result readFile(const QString& path);

    static QString fileName();
};
