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
    // One result object per dialog: awaiting a signal shared by several open dialogs would
    // see closes that arrive together and are not its own.
    RouteResult pending;
    m_pending.insert(id, &pending);
    auto delivered = qCoro(&pending, &RouteResult::ready);
    emit openRequested(id, QUrl(QStringLiteral("qrc:/qt/qml/Tarvio/") + page), properties);
    const QVariant result = co_await std::move(delivered);
    co_return result;
}

void Dialogs::close(int id, const QVariant& result) {
    if (const QPointer<RouteResult> pending = m_pending.take(id)) emit pending->ready(result);
    emit closed(id, result);
}
