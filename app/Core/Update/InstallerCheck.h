#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// What an installer must satisfy before the client touches it: it comes over https and its
// size is the one the service announced ("sizeMB", in units of 1024 x 1024 bytes, matched
// within the rounding of its last written digit).
class InstallerCheck {
public:
    static bool urlAllowed(const QUrl& url);
    // The largest byte count that still matches; none when the text is not a plain number.
    static std::optional<qint64> maxBytes(const QString& sizeMB);
    static bool sizeMatches(qint64 bytes, const QString& sizeMB);

private:
    // Announced size and half a unit of its last digit, in bytes.
    struct Window {
        double bytes;
        double tolerance;
    };
    static std::optional<Window> window(const QString& sizeMB);
};
