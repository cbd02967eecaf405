/*
 * Encodes text with libqrencode into a square grid of booleans and paints it as black squares on
 * white. setText re-encodes only when the text differs, so paint works from the cached symbol. The
 * module size is the item's smaller side divided by the symbol width plus a quiet zone on each
 * side, and the symbol is centred.
 */
#include "widgets/QrCode/QrCodeView.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace {
constexpr int quietZone = 2;  // modules of white around the symbol
}  // namespace

QrCodeView::QrCodeView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // With antialiasing off, the edges of modules are not blended.
    setAntialiasing(false);
}

QrCodeView::Symbol QrCodeView::encode(const QString& text) {
    const QByteArray data = text.toUtf8();
    // The unique_ptr frees the result with QRcode_free on every return path. Version 0 lets the
    // library choose the smallest version that fits, at error-correction level M.
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeData(static_cast<int>(data.size()),
                          reinterpret_cast<const unsigned char*>(data.constData()), 0,
                          QR_ECLEVEL_M),
        QRcode_free);
    Symbol symbol;
    if (!code) return symbol;
    symbol.width = code->width;
    symbol.dark.reserve(code->width * code->width);
    // Only bit 0 of each byte marks a dark module; the other bits are dropped.
    for (int i = 0; i < code->width * code->width; ++i) symbol.dark.append(code->data[i] & 1);
    return symbol;
}

void QrCodeView::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    m_symbol = encode(text);
    emit textChanged();
    update();
}

void QrCodeView::paint(QPainter* painter) {
    painter->fillRect(boundingRect(), Qt::white);
    if (m_symbol.width == 0) return;
    const int span = m_symbol.width + 2 * quietZone;
    // For a 200 x 300 item and a 21-module symbol, span is 25 and module is 8. The origin is then
    // x 16, y 66.
    const qreal module = qMin(width(), height()) / span;
    const QPointF origin((width() - module * span) / 2 + module * quietZone,
                         (height() - module * span) / 2 + module * quietZone);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    for (int y = 0; y < m_symbol.width; ++y)
        for (int x = 0; x < m_symbol.width; ++x)
            if (m_symbol.isDark(x, y))
                painter->drawRect(
                    QRectF(origin.x() + x * module, origin.y() + y * module, module, module));
}
