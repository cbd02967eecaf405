#pragma once

#include <QString>

// The locale of the running UI, which Translation holds.
class AppLocale {
public:
    // "zh_CN" → language "zh", country "CN"; an empty text takes the table's fallback locale.
    // Switches the running UI's texts.
    static void set(const QString& stored);
    // The current locale as language "_" country.
    static QString name();
};
