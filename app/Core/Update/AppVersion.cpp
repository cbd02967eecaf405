/*
 * Parses dotted decimal versions and compares them numerically, part by part, padding the shorter
 * one with zeros.
 */
#include "Core/Update/AppVersion.h"

#include <QStringList>

#include <algorithm>

std::optional<QList<quint64>> AppVersion::parse(const QString& text) {
    const QStringList pieces = text.trimmed().split(u'.');
    QList<quint64> parts;
    for (const QString& piece : pieces) {
        // Only ASCII digits pass, so "+1", an inner space or an empty part as in "1..2" is
        // rejected. A part too large for 64 bits fails toULongLong and is rejected too.
        const bool digits =
            !piece.isEmpty() &&
            std::all_of(piece.begin(), piece.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        bool ok = false;
        const quint64 value = digits ? piece.toULongLong(&ok) : 0;
        if (!ok) return std::nullopt;
        parts << value;
    }
    return parts;
}

bool AppVersion::isNewer(const QString& latest, const QString& current) {
    const auto a = parse(latest);
    const auto b = parse(current);
    if (!a || !b) return false;
    const qsizetype n = std::max(a->size(), b->size());
    for (qsizetype i = 0; i < n; ++i) {
        const quint64 x = i < a->size() ? a->at(i) : 0;
        const quint64 y = i < b->size() ? b->at(i) : 0;
        // The first differing part decides: "1.10" against "1.9" compares 10 with 9 and is newer.
        // Equal parts all the way return false.
        if (x != y) return x > y;
    }
    return false;
}
