/*
 * Holds an inclusive integer range and judges each edit of a text field against it. Either setter
 * emits rangeChanged even when the value is unchanged.
 */
#include "widgets/Formatter/NumericalRangeFormatter.h"

NumericalRangeFormatter::NumericalRangeFormatter(QObject* parent) : QObject(parent) {}

NumericalRangeFormatter::NumericalRangeFormatter(int minimum, int maximum, QObject* parent)
    : QObject(parent), m_minimum(minimum), m_maximum(maximum) {}

void NumericalRangeFormatter::setMinimum(int minimum) {
    m_minimum = minimum;
    emit rangeChanged();
}

void NumericalRangeFormatter::setMaximum(int maximum) {
    m_maximum = maximum;
    emit rangeChanged();
}

QString NumericalRangeFormatter::format(const QString& oldText, const QString& newText) const {
    // An emptied field is let through so the user can clear it and type anew.
    if (newText.isEmpty()) return newText;
    bool isInteger = false;
    const qlonglong value = newText.toLongLong(&isInteger);
    // With range 1 to 100, "12a" or a lone "-" keeps the old text, "0" becomes "1" and "250"
    // becomes "100".
    if (!isInteger) return oldText;
    if (value < m_minimum) return QString::number(m_minimum);
    if (value > m_maximum) return QString::number(m_maximum);
    return newText;
}
