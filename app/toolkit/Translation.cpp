#include "toolkit/Translation.h"

#include "Core/Locale/Messages.h"

#include <QCoreApplication>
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

QString Translation::MessagesTranslator::translate(const char*, const char* sourceText, const char*,
                                                   int) const {
    return sourceText ? Messages::translate(QString::fromUtf8(sourceText)) : QString();
}

void Translation::install() {
    if (m_translator) return;
    m_translator = new MessagesTranslator(QCoreApplication::instance());
    QCoreApplication::installTranslator(m_translator);
}

void Translation::registerEngine(QQmlEngine* engine) {
    if (engine && !m_engines.contains(engine)) m_engines.append(engine);
}

QString Translation::fillArgs(const QString& text, const QStringList& args) const {
    return Messages::fillArgs(text, args);
}

QString Translation::locale() const {
    return Messages::locale();
}

void Translation::setLocale(const QString& name) {
    if (name == Messages::locale()) return;
    Messages::setLocale(name);
    for (const auto& engine : std::as_const(m_engines))
        if (engine) engine->retranslate();
    emit localeChanged();
}
