#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

// Keeps a typed number within [minimum, maximum]: an edit below the range becomes the
// minimum, one above it the maximum, and an edit that is no integer is refused.
class NumericalRangeFormatter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum NOTIFY rangeChanged)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum NOTIFY rangeChanged)
public:
    explicit NumericalRangeFormatter(QObject* parent = nullptr);
    NumericalRangeFormatter(int minimum, int maximum, QObject* parent = nullptr);

    int minimum() const { return m_minimum; }
    void setMinimum(int minimum);
    int maximum() const { return m_maximum; }
    void setMaximum(int maximum);

    // The text the field keeps after an edit from oldText to newText.
    QString format(const QString& oldText, const QString& newText) const;

signals:
    void rangeChanged();

private:
    int m_minimum = 0;
    int m_maximum = 0;
};
