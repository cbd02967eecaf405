/*
 * Turns highlight runs into one QTextLayout with a format range per run, wraps it at the item's
 * width and paints up to maximumLineCount lines. Any change of runs, style or width triggers
 * relayout. relayout rebuilds the layout, sets the implicit size and emits laidOut. paint draws
 * the kept lines directly, except the last one when the text is truncated, which goes through an
 * offscreen image and fades.
 */
#include "widgets/Text/HighlightedText.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QTextOption>

#include <cmath>
#include <limits>

HighlightedText::HighlightedText(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // Both signals lead to relayout, so the setters only store the value and emit.
    connect(this, &HighlightedText::runsChanged, this, &HighlightedText::relayout);
    connect(this, &HighlightedText::styleChanged, this, &HighlightedText::relayout);
}

void HighlightedText::setRuns(const HighlightRuns& runs) {
    if (m_runs == runs) return;
    m_runs = runs;
    emit runsChanged();
}

void HighlightedText::setFont(const QFont& font) {
    if (m_font == font) return;
    m_font = font;
    emit styleChanged();
}

void HighlightedText::setColor(const QColor& color) {
    if (m_color == color) return;
    m_color = color;
    emit styleChanged();
}

void HighlightedText::setHighlightColor(const QColor& color) {
    if (m_highlightColor == color) return;
    m_highlightColor = color;
    emit styleChanged();
}

void HighlightedText::setMaximumLineCount(int count) {
    if (m_maximumLineCount == count) return;
    m_maximumLineCount = count;
    emit styleChanged();
}

void HighlightedText::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A change of height alone does not affect wrapping, so only a change of width triggers a
    // relayout.
    if (newGeometry.width() != oldGeometry.width()) relayout();
}

void HighlightedText::relayout() {
    QList<QTextLayout::FormatRange> formats;
    // The ranges are placed back to back, so the runs must join up to plain(): runs "ab" and "cde"
    // give ranges starting at 0 and 2.
    int start = 0;
    for (const auto& run : m_runs.runs()) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = static_cast<int>(run.text.size());
        range.format.setForeground(run.highlighted ? m_highlightColor : m_color);
        if (run.highlighted) range.format.setFontWeight(QFont::Bold);
        formats.append(range);
        start += range.length;
    }
    m_layout.clearLayout();
    m_layout.setText(m_runs.plain());
    m_layout.setFont(m_font);
    m_layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);

    // Without a width yet, lay out as one line so the implicit width is the natural one.
    const qreal lineWidth = width() > 0 ? width() : std::numeric_limits<qreal>::max() / 4;
    qreal y = 0;
    qreal widest = 0;
    int lines = 0;
    m_layout.beginLayout();
    // Every line is laid out, even past the limit, so lines counts the whole text and truncated
    // can be derived from it.
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        ++lines;
    }
    m_layout.endLayout();

    // A limit of 0 or less means no limit. For example, 5 lines with a limit of 3 shows 3 and sets
    // truncated.
    const int limit = m_maximumLineCount > 0 ? m_maximumLineCount : lines;
    m_shownLines = std::min(lines, limit);
    m_truncated = lines > m_shownLines;
    qreal shownHeight = 0;
    for (int i = 0; i < m_shownLines; ++i) shownHeight += m_layout.lineAt(i).height();
    // The implicit width is the widest of all lines, but the implicit height counts only the shown
    // ones.
    setImplicitWidth(std::ceil(widest));
    setImplicitHeight(std::ceil(shownHeight));
    emit laidOut();
    update();
}

void HighlightedText::paint(QPainter* painter) {
    if (m_shownLines == 0) return;
    // Width is at least 1, so the fade layer is never zero wide.
    const qreal w = std::max<qreal>(width(), 1);
    for (int i = 0; i < m_shownLines; ++i) {
        const QTextLine line = m_layout.lineAt(i);
        const bool fades = m_truncated && i == m_shownLines - 1;
        if (!fades) {
            line.draw(painter, QPointF(0, 0));
            continue;
        }
        // The last shown line of a longer name fades out towards its end.
        const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1;
        QImage layer(QSize(std::ceil(w * dpr), std::ceil(line.height() * dpr)),
                     QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        {
            QPainter p(&layer);
            p.setRenderHints(painter->renderHints());
            // Drawing at -line.y() puts the line at the top of the layer.
            line.draw(&p, QPointF(0, -line.y()));
            QLinearGradient fade(w - fadeWidth, 0, w, 0);
            fade.setColorAt(0, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            // DestinationIn scales the text's alpha by the gradient's: full up to w minus
            // fadeWidth, then falling to zero at the right edge.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillRect(QRectF(0, 0, w, line.height()), fade);
        }
        painter->drawImage(QPointF(0, line.y()), layer);
    }
}
