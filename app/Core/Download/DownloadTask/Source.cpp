/*
 * Turns a Source into its stored text and back through the enum's Qt meta-object, so the texts
 * follow the declared value names.
 */
#include "Core/Download/DownloadTask/Source.h"

#include <QMetaEnum>

namespace {
const QString prefix = QStringLiteral("Source.");
}

QString sourceText(Source source) {
    return prefix +
           QLatin1String(QMetaEnum::fromType<Source>().valueToKey(static_cast<int>(source)));
}

std::optional<Source> sourceFromText(const QString& text) {
    if (!text.startsWith(prefix)) return std::nullopt;
    bool ok = false;
    const int value = QMetaEnum::fromType<Source>().keyToValue(
        text.mid(prefix.size()).toLatin1().constData(), &ok);
    // A name after the prefix that is no value, such as "Source.X", yields none.
    if (!ok) return std::nullopt;
    return static_cast<Source>(value);
}
