#include "toolkit/Dialogs.h"

#include "toolkit/Router.h"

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
    m_open.insert(id);
    properties.insert(QStringLiteral("dialogId"), id);
    // One result object per dialog, armed before the emit: a page that fails to load closes
    // within it, and closes of several dialogs that arrive together each reach their own
    // caller (a signal shared by all open dialogs would hand them to waiters already gone).
    RouteResult pending;
    m_pending.insert(id, &pending);
    auto delivered = qCoro(&pending, &RouteResult::ready);
    emit openRequested(id, Router::instance().pageUrl(page), properties);
    co_return co_await std::move(delivered);
}

void Dialogs::close(int id, const QVariant& result) {
    if (!m_open.remove(id)) return;  // unknown, or closed already
    if (const QPointer<RouteResult> pending = m_pending.take(id)) emit pending->ready(result);
    emit closed(id, result);
}
