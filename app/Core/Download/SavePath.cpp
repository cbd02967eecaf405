/*
 * Turns names from outside into a single path component and tests containment by comparing cleaned
 * paths.
 */
#include "Core/Download/SavePath.h"

#include <QDir>

QString SavePath::component(const QString& name) {
    QString part;
    part.reserve(name.size());
    for (const QChar c : name) {
        // Separators are dropped, not replaced, so "a/b" becomes "ab" and "../x" becomes "..x".
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) continue;
        part.append(c);
    }
    part = part.trimmed();
    // This check runs after stripping and trimming, so "/../" or " . " also end up as "download".
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
        return QStringLiteral("download");
    return part;
}

QString SavePath::join(const QString& folder, const QString& name) {
    return QDir::cleanPath(folder + QLatin1Char('/') + component(name));
}

bool SavePath::isInside(const QString& folder, const QString& path) {
    const QString root = QDir::cleanPath(folder);
    const QString cleaned = QDir::cleanPath(path);
    // The trailing slash stops "/data/foo2" from matching "/data/foo". A root of "/" already ends
    // in one. The size test excludes the folder itself.
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    return cleaned.startsWith(prefix) && cleaned.size() > prefix.size();
}
