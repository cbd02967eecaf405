#include "Core/Locale/Messages.h"

namespace {
QString& currentLocale() {
    static QString locale = QStringLiteral("en_US");
    return locale;
}
}  // namespace

// Until the table is filled every key stands for itself.
QString Messages::translate(const QString& key) { return key; }

QString Messages::translateWithArgs(const QString& key, const QStringList& args) {
    QString text = translate(key);
    qsizetype from = 0;
    for (const auto& arg : args) {
        const auto at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0) break;
        text.replace(at, 2, arg);
        from = at + arg.size();
    }
    return text;
}

QString Messages::locale() { return currentLocale(); }

void Messages::setLocale(const QString& name) { currentLocale() = name; }
