#include "toolkit/Dialogs.h"

#include "toolkit/Notifier.h"
#include "toolkit/Router.h"
#include "toolkit/ToolkitLog.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>

#include <QCoro/QCoroSignal>

namespace {
// Without a platform dialog Qt Quick shows its own, whose window needs modules of its own
// (Qt.labs.folderlistmodel); opening it when one is missing crashes. Compiling that window in
// the dialog's engine tells whether it loads.
bool pickerLoads(QQmlEngine* engine, bool folder) {
    // Where Qt Quick Dialogs reads its own window from.
    const QQmlComponent probe(
        engine,
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/QtQuick/Dialogs/quickimpl/qml/") +
             (folder ? QStringLiteral("FolderDialog.qml") : QStringLiteral("FileDialog.qml"))));
    for (const QQmlError& error : probe.errors())
        qCWarning(lcToolkit).noquote() << "file dialog cannot load:" << error.toString();
    return probe.isReady();
}

void tellNotLoaded() {
    Notifier::instance().show(QCoreApplication::translate("Dialogs", "错误"),
                              QCoreApplication::translate("Dialogs", "对话框无法打开"));
}
}  // namespace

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

bool Dialogs::openPicker(QObject* picker) {
    QQmlEngine* engine = picker ? qmlEngine(picker) : nullptr;
    if (!engine || !pickerLoads(engine, picker->inherits("QQuickFolderDialog"))) {
        tellNotLoaded();
        return false;
    }
    return QMetaObject::invokeMethod(picker, "open");
}

void Dialogs::loadFailed(int id, const QString& error) {
    qCWarning(lcToolkit).noquote() << "dialog failed to load:" << error;
    tellNotLoaded();
    close(id, {});
}
