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
    // A page that fails to load closes within this emit, before anything awaits: results are
    // kept until their caller takes them.
    emit openRequested(id, Router::instance().pageUrl(page), properties);
    while (!m_results.contains(id)) co_await qCoro(this, &Dialogs::closed);
    co_return m_results.take(id);
}

void Dialogs::close(int id, const QVariant& result) {
    if (!m_open.remove(id)) return;  // unknown, or closed already
    m_results.insert(id, result);
    emit closed(id, result);
}
