#pragma once

#include <QList>
#include <QString>

#include <optional>

// A version number such as "1.2.10": dot-separated decimal parts, compared part by part, a
// missing part counting as 0 ("2.0" equals "2").
class AppVersion {
public:
    // None for text that is not such a number ("abc", "1..2", "1.2-beta", "").
    static std::optional<QList<quint64>> parse(const QString& text);
    // Whether `latest` names a later version than `current`; false when either is no version.
    static bool isNewer(const QString& latest, const QString& current);
};
