/*
 * Turns magnet links, bare info hashes and user input into a lower-case 40-digit hex info hash. A
 * hash written as 40 hex digits is lower-cased. One written as 32 base32 letters becomes the hex
 * of the same 20 bytes. Text that starts as an http or https link is kept out of the search in
 * user input.
 */
#include "Core/Download/DownloadTask/InfoHash.h"

#include <QByteArray>
#include <QRegularExpression>

namespace {
const QString prefix = QStringLiteral("magnet:?xt=urn:btih:");

// The hash parameter of a magnet link, where the link has one.
const QRegularExpression& exactTopic() {
    static const QRegularExpression re(
        QStringLiteral("(?:^|[?&])xt=urn:btih:([0-9a-f]{40}|[a-z2-7]{32})(?![0-9a-z])"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool isBase32(const QString& text) {
    static const QRegularExpression base32(QStringLiteral("^[A-Za-z2-7]{32}$"));
    return base32.match(text).hasMatch();
}

// 32 base32 letters are the same 20 bytes as 40 hex digits.
QString hexOfBase32(const QString& text) {
    QByteArray bytes;
    quint64 buffer = 0;
    int bits = 0;
    for (const QChar c : text) {
        const char16_t u = c.toUpper().unicode();
        // A to Z give 0 to 25 and 2 to 7 give 26 to 31. A byte is emitted whenever 8 bits are
        // buffered, so 32 letters give 160 bits: 20 bytes, 40 hex digits.
        buffer = (buffer << 5) | (u >= u'A' ? u - u'A' : u - u'2' + 26);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.append(char((buffer >> bits) & 0xff));
        }
    }
    return QString::fromLatin1(bytes.toHex());
}

QString keyOf(const QString& hash) {
    // The caller has already checked the form, so anything not hex is taken as base32.
    return InfoHash::isHex40(hash) ? hash.toLower() : hexOfBase32(hash);
}
}  // namespace

bool InfoHash::isHex40(const QString& text) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{40}$"));
    return hex.match(text).hasMatch();
}

bool InfoHash::isValid(const QString& text) {
    return isHex40(text) || isBase32(text);
}

QString InfoHash::magnetOf(const QString& hash) {
    return isValid(hash) ? prefix + hash : QString();
}

QString InfoHash::of(const QString& text) {
    // A bare hash is checked before any magnet parameter.
    if (isValid(text)) return keyOf(text);
    const auto match = exactTopic().match(text);
    return match.hasMatch() ? keyOf(match.captured(1)) : QString();
}

QString InfoHash::ofField(const QString& text) {
    static const QRegularExpression leading(
        QStringLiteral("^([0-9a-fA-F]{40}|[A-Za-z2-7]{32})(?:&|$)"));
    auto match = leading.match(text);
    if (!match.hasMatch()) match = exactTopic().match(text);
    // The hash is returned as written, not converted. It is empty when neither form matches.
    return match.captured(1);
}

QString InfoHash::firstHexRun(const QString& text) {
    // The run must be exactly 40 digits: 41 hex digits in a row give nothing.
    static const QRegularExpression run(
        QStringLiteral("(?<![0-9a-fA-F])[0-9a-fA-F]{40}(?![0-9a-fA-F])"));
    return run.match(text).captured(0);
}

QString InfoHash::normalizedMagnet(const QString& magnet) {
    const auto match = exactTopic().match(magnet);
    // A link without a hash comes back unchanged. Otherwise only the hash itself is rewritten.
    if (!match.hasMatch()) return magnet;
    QString result = magnet;
    result.replace(match.capturedStart(1), match.capturedLength(1), keyOf(match.captured(1)));
    return result;
}

bool InfoHash::isHttpUrl(const QString& text) {
    static const QRegularExpression http(QStringLiteral("^https?://"),
                                         QRegularExpression::CaseInsensitiveOption);
    return http.match(text.trimmed()).hasMatch();
}

QString InfoHash::ofUserInput(const QString& text) {
    if (isHttpUrl(text)) return {};
    // Only a hex run is found here, so a base32 hash typed by the user yields empty.
    return firstHexRun(text.trimmed()).toLower();
}
