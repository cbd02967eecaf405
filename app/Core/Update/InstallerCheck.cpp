/*
 * Checks installer URLs and downloaded sizes against the announced size in MiB. The byte window is
 * derived from the number of decimals written.
 */
#include "Core/Update/InstallerCheck.h"

#include <QRegularExpression>

#include <cmath>

namespace {
constexpr double bytesPerMB = 1024.0 * 1024.0;
}

bool InstallerCheck::urlAllowed(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// "12.5" gives 12.5 × 1048576 = 13107200 bytes and, with one decimal, a tolerance of 0.05 MiB =
// 52428.8 bytes; "12" gets 0.5 MiB. Signs, exponents, "1." and ".5" fail the pattern, and zero is
// rejected.
std::optional<InstallerCheck::Window> InstallerCheck::window(const QString& sizeMB) {
    static const QRegularExpression number(QStringLiteral("^([0-9]+)(?:\\.([0-9]+))?$"));
    const auto match = number.match(sizeMB.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const double value = match.captured(0).toDouble();
    if (value <= 0) return std::nullopt;
    const double unit = std::pow(10.0, -double(match.capturedLength(2)));
    return Window{value * bytesPerMB, unit / 2 * bytesPerMB};
}

// For "12.5" this is floor(13107200 + 52428.8) = 13159628.
std::optional<qint64> InstallerCheck::maxBytes(const QString& sizeMB) {
    const auto w = window(sizeMB);
    if (!w) return std::nullopt;
    return qint64(std::floor(w->bytes + w->tolerance));
}

bool InstallerCheck::sizeMatches(qint64 bytes, const QString& sizeMB) {
    const auto w = window(sizeMB);
    return w && bytes > 0 && std::abs(double(bytes) - w->bytes) <= w->tolerance;
}
