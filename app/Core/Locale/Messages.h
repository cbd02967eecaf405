#pragma once

#include <QString>
#include <QStringList>

// The table of user-visible texts, keyed by the Chinese source text, a few ASCII words or the
// service's numeric message codes.
class Messages {
public:
    static QString translate(const QString& key);
    // translate(), then each "%s" in turn replaced by the next argument.
    static QString translateWithArgs(const QString& key, const QStringList& args);

    static QString locale();
    static void setLocale(const QString& name);
};
