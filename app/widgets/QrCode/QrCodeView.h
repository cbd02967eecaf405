#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QQuickPaintedItem>
#include <QString>

// A QR code of a text, drawn as dark modules on white with a quiet zone.
class QrCodeView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)
public:
    // The encoded symbol: `width` x `width` modules, row by row.
    struct Symbol {
        int width = 0;
        QList<bool> dark;
        bool isDark(int x, int y) const { return dark.at(y * width + x); }
    };

    explicit QrCodeView(QQuickItem* parent = nullptr);

    // An empty symbol for a text the encoder refuses (the empty text among them).
    static Symbol encode(const QString& text);

    QString text() const { return m_text; }
    void setText(const QString& text);
    int modules() const { return m_symbol.width; }

    void paint(QPainter* painter) override;

signals:
    void textChanged();

private:
    QString m_text;
    Symbol m_symbol;
};
