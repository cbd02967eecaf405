#include "toolkit/Dialogs.h"

#include <QQmlEngine>

#include <QCoro/QCoroSignal>

Dialogs& Dialogs::instance() {
    static Dialogs* dialogs = new Dialogs;
    return *dialogs;
}

Dialogs* Dialogs::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

QCoro::Task<QVariant> Dialogs::open(const QString& page, QVariantMap properties) {
    const int id = m_nextId++;
    properties.insert(QStringLiteral("dialogId"), id);
    emit openRequested(id, QUrl(QStringLiteral("qrc:/qt/qml/Tarvio/") + page), properties);
    for (;;) {
        const auto [closedId, result] = co_await qCoro(this, &Dialogs::closed);
        if (closedId == id) co_return result;
    }
}

void Dialogs::close(int id, const QVariant& result) { emit closed(id, result); }
