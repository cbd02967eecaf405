/*
 * Hands translation to a Table of optional callbacks, and each missing callback falls back to the
 * key, the text or the stored locale unchanged. install puts a translator into the application
 * that routes its translation lookups through text. setLocale passes the name to the table, then
 * retranslates every registered QML engine.
 */
#include "toolkit/Translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QQmlEngine>

Translation& Translation::instance() {
    static Translation* translation = new Translation;
    return *translation;
}

Translation* Translation::create(QQmlEngine* engine, QJSEngine*) {
    instance().registerEngine(engine);
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

// Context, disambiguation and plural count are ignored: the source text alone is the key.
QString Translation::MessagesTranslator::translate(const char*, const char* sourceText, const char*,
                                                   int) const {
    return sourceText ? m_owner->text(QString::fromUtf8(sourceText)) : QString();
}

// Installs only once. The translator's parent is the application object, which deletes it.
void Translation::install() {
    if (m_translator) return;
    m_translator = new MessagesTranslator(this, QCoreApplication::instance());
    QCoreApplication::installTranslator(m_translator);
}

void Translation::registerEngine(QQmlEngine* engine) {
    if (engine && !m_engines.contains(engine)) m_engines.append(engine);
}

void Translation::setTable(Table table) {
    m_table = std::move(table);
}

QString Translation::text(const QString& key) const {
    return m_table.translate ? m_table.translate(key) : key;
}

QString Translation::fillArgs(const QString& text, const QStringList& args) const {
    return m_table.fillArgs ? m_table.fillArgs(text, args) : text;
}

QString Translation::locale() const {
    return m_table.locale ? m_table.locale() : m_locale;
}

bool Translation::rightToLeft() const {
    return QLocale(locale()).textDirection() == Qt::RightToLeft;
}

// The check uses locale(), which the table may answer, so a name the table already reports changes
// nothing. Each non-null registered engine is retranslated before localeChanged is emitted.
void Translation::setLocale(const QString& name) {
    if (name == locale()) return;
    if (m_table.setLocale) m_table.setLocale(name);
    m_locale = name;
    for (const auto& engine : std::as_const(m_engines))
        if (engine) engine->retranslate();
    emit localeChanged();
}
