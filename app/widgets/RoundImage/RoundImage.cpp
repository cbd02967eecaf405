/*
 * Loads a resource image whenever the source changes and paints it clipped to the largest circle
 * centred in the item.
 */
#include "widgets/RoundImage/RoundImage.h"

#include <QPainter>
#include <QPainterPath>

RoundImage::RoundImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void RoundImage::setSource(const QUrl& source) {
    if (source == m_source) return;
    m_source = source;
    // Only images compiled into the application: "qrc:" names a resource path.
    const QString path = source.scheme() == QLatin1String("qrc") ? u':' + source.path() : QString();
    // Any other scheme gives a null image, so ready is false and paint draws nothing.
    m_image = path.isEmpty() ? QImage() : QImage(path);
    emit sourceChanged();
    update();
}

void RoundImage::paint(QPainter* painter) {
    if (m_image.isNull()) return;
    const QRectF box = boundingRect();
    const qreal side = qMin(box.width(), box.height());
    // In a 100 x 60 item, the circle is 60 wide and spans x 20 to 80.
    const QRectF circle(box.center() - QPointF(side, side) / 2, QSizeF(side, side));
    QPainterPath clip;
    clip.addEllipse(circle);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    // Cropped, not squeezed: the image's centre square fills the circle.
    const qreal imageSide = qMin(m_image.width(), m_image.height());
    // A 400 x 300 image gives a 300 square that starts at x 50, y 0.
    const QRectF from((m_image.width() - imageSide) / 2, (m_image.height() - imageSide) / 2,
                      imageSide, imageSide);
    painter->drawImage(circle, m_image, from);
}
