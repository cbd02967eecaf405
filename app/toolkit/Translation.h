#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTranslator>

class QQmlEngine;
class QJSEngine;

// The translation hook: QML's qsTr and C++ look texts up in Messages by key, and a locale
// change retranslates every registered QML engine at once.
class Translation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)
public:
    static Translation& instance();
    static Translation* create(QQmlEngine*, QJSEngine*);

    // Installs the translator into the application; call once the application object exists.
    void install();
    void registerEngine(QQmlEngine* engine);

    QString locale() const;
    void setLocale(const QString& name);

    // For texts with argument places: Translation.fillArgs(qsTr("%s个文件"), [count]) stays a
    // translated binding, so a locale change refills it.
    Q_INVOKABLE QString fillArgs(const QString& text, const QStringList& args) const;

signals:
    void localeChanged();

private:
    class MessagesTranslator : public QTranslator {
    public:
        using QTranslator::QTranslator;
        QString translate(const char* context, const char* sourceText, const char* disambiguation,
                          int n) const override;
        bool isEmpty() const override { return false; }
    };

    Translation() = default;
    MessagesTranslator* m_translator = nullptr;
    QList<QPointer<QQmlEngine>> m_engines;
};
