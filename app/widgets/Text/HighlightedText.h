#pragma once

#include "common/entity/HighlightRuns.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QTextLayout>

// A result's name with its highlighted runs drawn in their own colour and weight. The runs are
// laid out as plain text with format ranges, so no part of the name is ever taken for markup.
// It wraps at its width; past maximumLineCount the last shown line fades out.
class HighlightedText : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HighlightRuns runs READ runs WRITE setRuns NOTIFY runsChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY styleChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY styleChanged)
    Q_PROPERTY(
        QColor highlightColor READ highlightColor WRITE setHighlightColor NOTIFY styleChanged)
    Q_PROPERTY(
        int maximumLineCount READ maximumLineCount WRITE setMaximumLineCount NOTIFY styleChanged)
    Q_PROPERTY(bool truncated READ truncated NOTIFY laidOut)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY laidOut)
public:
    static constexpr qreal fadeWidth = 40;

    explicit HighlightedText(QQuickItem* parent = nullptr);

    HighlightRuns runs() const { return m_runs; }
    void setRuns(const HighlightRuns& runs);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QColor highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const QColor& color);
    int maximumLineCount() const { return m_maximumLineCount; }
    void setMaximumLineCount(int count);
    bool truncated() const { return m_truncated; }
    int lineCount() const { return m_shownLines; }

    void paint(QPainter* painter) override;

signals:
    void runsChanged();
    void styleChanged();
    void laidOut();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void relayout();

    HighlightRuns m_runs;
    QFont m_font;
    QColor m_color = Qt::black;
    QColor m_highlightColor = Qt::red;
    int m_maximumLineCount = 3;
    QTextLayout m_layout;
    int m_shownLines = 0;
    bool m_truncated = false;
};
