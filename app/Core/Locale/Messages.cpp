#include "Core/Locale/Messages.h"

#include "Core/Log/LogAreas.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QtDebug>

namespace {
// Qt's own messages (file errors and the like) reach the table through the installed
// translator, from any thread: the locale is guarded, and a lookup made while this thread
// reads the table (a file error while loading) gets its key back instead of re-entering.
QMutex localeMutex;
thread_local bool loadingTable = false;

QString& currentLocale() {
    static QString locale = Messages::fallbackLocale();
    return locale;
}

Messages::Texts readLocale(const QString& name) {
    QFile file(QStringLiteral(":/qt/qml/Tarvio/assets/i18n/%1.json").arg(name));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcApp) << "no texts for locale" << name;
        return {};
    }
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        qCWarning(lcApp) << "bad texts for locale" << name << error.errorString();
        return {};
    }
    Messages::Texts texts;
    const auto object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        texts.insert(it.key(), it.value().toString());
    return texts;
}

// The language of each table locale, the latest locale of the table winning.
const QHash<QString, QString>& languageLocales() {
    static const QHash<QString, QString> byLanguage = [] {
        QHash<QString, QString> result;
        for (const auto& name : Messages::locales()) result.insert(name.section(u'_', 0, 0), name);
        return result;
    }();
    return byLanguage;
}

// Deprecated subtags of the language subtag registry, mapped to their current form, so that
// locales built by older systems ("in_ID", "iw_IL") still find their texts.
QString currentLanguage(const QString& language) {
    static const QHash<QString, QString> replaced{
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    return replaced.value(language, language);
}

QString currentRegion(const QString& region) {
    static const QHash<QString, QString> replaced{
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
    };
    return replaced.value(region, region);
}

const QString* find(const QString& locale, const QString& key) {
    const auto table = Messages::keys().constFind(locale);
    if (table == Messages::keys().cend()) return nullptr;
    const auto text = table->constFind(key);
    return text == table->cend() ? nullptr : &*text;
}
}  // namespace

const QStringList& Messages::locales() {
    static const QStringList names{
        QStringLiteral("en_US"),  QStringLiteral("zh_CN"), QStringLiteral("zh_TW"),
        QStringLiteral("ja_JP"),  QStringLiteral("ko_KR"), QStringLiteral("ru_RU"),
        QStringLiteral("fr_FR"),  QStringLiteral("vi_VN"), QStringLiteral("th_TH"),
        QStringLiteral("fil_PH"), QStringLiteral("id_ID"), QStringLiteral("ms_MY"),
        QStringLiteral("ug_CN"),  QStringLiteral("ar_EG"),
    };
    return names;
}

const QHash<QString, Messages::Texts>& Messages::keys() {
    static const QHash<QString, Texts> table = [] {
        loadingTable = true;
        QHash<QString, Texts> result;
        for (const auto& name : locales()) result.insert(name, readLocale(name));
        loadingTable = false;
        return result;
    }();
    return table;
}

QString Messages::translate(const QString& key) {
    if (loadingTable) return key;
    // An empty locale names no language: the fallback's texts, never the bare keys.
    const auto stored = locale();
    const auto current = stored.isEmpty() ? fallbackLocale() : stored;
    const auto language = currentLanguage(current.section(u'_', 0, 0));
    const auto region = current.section(u'_', 1);
    const auto full = region.isEmpty() ? language : language + u'_' + currentRegion(region);
    if (const auto* text = find(full, key)) return *text;
    if (const auto* text = find(languageLocales().value(language), key)) return *text;
    if (const auto* text = find(fallbackLocale(), key)) return *text;
    return key;
}

QString Messages::translateWithArgs(const QString& key, const QStringList& args) {
    return fillArgs(translate(key), args);
}

QString Messages::fillArgs(QString text, const QStringList& args) {
    qsizetype from = 0;
    for (const auto& arg : args) {
        const auto at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0) break;
        text.replace(at, 2, arg);
        from = at + arg.size();
    }
    return text;
}

QString Messages::locale() {
    const QMutexLocker lock(&localeMutex);
    return currentLocale();
}

void Messages::setLocale(const QString& name) {
    const QMutexLocker lock(&localeMutex);
    currentLocale() = name;
}
