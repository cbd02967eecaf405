#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTranslator>

#include <functional>

class QQmlEngine;
class QJSEngine;

// The translation hook: QML's qsTr and C++ look texts up in Messages by key, and a locale
// change retranslates every registered QML engine at once.
class Translation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)
    // The current locale writes from right to left: the window mirrors its layout.
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY localeChanged)
public:
    static Translation& instance();
    static Translation* create(QQmlEngine*, QJSEngine*);

    // The texts: a key's text for the current locale, the filling of argument places, and the
    // current locale. Handed in by the application; without them keys show as they are.
    struct Table {
        std::function<QString(const QString& key)> translate;
        std::function<QString(const QString& text, const QStringList& args)> fillArgs;
        std::function<QString()> locale;
        std::function<void(const QString& name)> setLocale;
    };
    void setTable(Table table);

    // Installs the translator into the application; call once the application object exists.
    void install();
    void registerEngine(QQmlEngine* engine);

    QString locale() const;
    bool rightToLeft() const;
    void setLocale(const QString& name);

    // For texts with argument places: Translation.fillArgs(qsTr("%s个文件"), [count]) stays a
    // translated binding, so a locale change refills it.
    Q_INVOKABLE QString fillArgs(const QString& text, const QStringList& args) const;

signals:
    void localeChanged();

private:
    class MessagesTranslator : public QTranslator {
    public:
        explicit MessagesTranslator(const Translation* owner, QObject* parent)
            : QTranslator(parent), m_owner(owner) {}
        QString translate(const char* context, const char* sourceText, const char* disambiguation,
                          int n) const override;
        bool isEmpty() const override { return false; }

    private:
        const Translation* m_owner;
    };

    Translation() = default;
    QString text(const QString& key) const;

    Table m_table;
    QString m_locale;
    MessagesTranslator* m_translator = nullptr;
    QList<QPointer<QQmlEngine>> m_engines;
};
