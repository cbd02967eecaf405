/*
 * Decodes QR codes with ZXing. An image is converted to 8-bit grey and handed over as a luminance
 * view of its bytes. readFile checks the size in the file's header against the limits before it
 * reads any pixels, then decodes.
 */
#include "widgets/QrCode/QrCodeReader.h"

#include <QImageReader>

// The library's texts as UTF-8 rather than wide strings.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

std::optional<QString> QrCodeReader::decode(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, static_cast<int>(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // The slower search, which includes rotated codes, can find small or turned codes.
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    return QString::fromStdString(result.text());
}

QrCodeReader::Result QrCodeReader::readFile(const QString& path) {
    QImageReader reader(path);
    // Only the header is read here. For example, 10000 x 3000 passes both side limits but is 30
    // million pixels, which is over maxPixels.
    const QSize size = reader.size();
    // The header's dimensions decide before any pixel is allocated.
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide ||
        qint64(size.width()) * size.height() > maxPixels)
        return {Outcome::Refused, {}};
    const QImage image = reader.read();
    // A header that passes but pixels that fail to read still count as Refused, not NoCode.
    if (image.isNull()) return {Outcome::Refused, {}};
    if (auto text = decode(image)) return {Outcome::Decoded, *text};
    return {Outcome::NoCode, {}};
}
