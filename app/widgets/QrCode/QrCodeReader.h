#pragma once

#include <QImage>
#include <QString>

#include <optional>

// Reads the text of a QR code from a picture.
class QrCodeReader {
public:
    // Pictures larger than this are refused before they are decoded.
    static constexpr int maxSide = 16384;
    static constexpr qint64 maxPixels = 25'000'000;

    enum class Outcome { Decoded, NoCode, Refused };
    struct Result {
        Outcome outcome = Outcome::NoCode;
        QString text;
    };

    // The text of the first QR code in the image.
    static std::optional<QString> decode(const QImage& image);
    // Reads and decodes a picture file; a file that is no picture, or one of absurd
    // dimensions, is refused.
    static Result readFile(const QString& path);
};
