#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The table of user-visible texts, keyed by the Chinese source text, a few ASCII words or the
// service's numeric message codes. The texts live in one JSON file per locale among the
// resources and are read once, on first use.
class Messages {
public:
    using Texts = QHash<QString, QString>;

    // The 14 locales in table order; the order decides which locale stands for a language.
    static const QStringList& locales();
    static QString fallbackLocale() { return QStringLiteral("en_US"); }
    // Locale name -> (key -> text).
    static const QHash<QString, Texts>& keys();

    // The key's text for the current locale: the locale itself, then the last locale of the
    // table with the same language, then the fallback locale, then the key.
    static QString translate(const QString& key);
    // The same for a key written in the source as UTF-8.
    static QString translate(const char* key) { return translate(QString::fromUtf8(key)); }
    // translate(), then each "%s" in turn replaced by the next argument.
    static QString translateWithArgs(const QString& key, const QStringList& args);
    // Puts the arguments into the "%s" places of an already translated text.
    static QString fillArgs(QString text, const QStringList& args);

    static QString locale();
    static void setLocale(const QString& name);
};
