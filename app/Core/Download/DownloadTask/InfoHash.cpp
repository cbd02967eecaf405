#include "Core/Download/DownloadTask/InfoHash.h"

#include <QRegularExpression>

namespace {
const QRegularExpression& btih() {
    static const QRegularExpression re(QStringLiteral("btih:(\\w+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}
}  // namespace

bool InfoHash::isHex40(const QString& text) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{40}$"));
    return hex.match(text).hasMatch();
}

QString InfoHash::of(const QString& text) {
    if (isHex40(text)) return text.toLower();
    const auto match = btih().match(text);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

QString InfoHash::normalizedMagnet(const QString& magnet) {
    const auto match = btih().match(magnet);
    if (!match.hasMatch()) return magnet;
    QString result = magnet;
    result.replace(match.capturedStart(1), match.capturedLength(1), match.captured(1).toLower());
    return result;
}

bool InfoHash::isHttpUrl(const QString& text) {
    static const QRegularExpression http(QStringLiteral("^https?://"),
                                         QRegularExpression::CaseInsensitiveOption);
    return http.match(text.trimmed()).hasMatch();
}

QString InfoHash::ofUserInput(const QString& text) {
    if (isHttpUrl(text)) return {};
    static const QRegularExpression run(
        QStringLiteral("(?<![0-9a-fA-F])[0-9a-fA-F]{40}(?![0-9a-fA-F])"));
    const auto match = run.match(text.trimmed());
    return match.hasMatch() ? match.captured(0).toLower() : QString();
}
