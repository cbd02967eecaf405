#pragma once

#include <QtQml/qqmlregistration.h>
#include "Core/Download/LibDlengine/api/model/ResolveResult.h"

#include <QObject>
#include <QVariantList>

#include <QCoro/QCoroTask>

class DownloadTask;
class QQmlEngine;
class QJSEngine;

// What a task row does: its action icon, its tap, its menu and the menu's
// dialogs. The row itself only lays these out.
class DownloadItemController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static DownloadItemController& instance();
    static DownloadItemController* create(QQmlEngine*, QJSEngine*);

    // The action icon's glyph for a status; empty for a status without one.
    static QString getStatusIcon(int status);
    // What the action icon says to the accessibility bus.
    static QString statusIconName(int status);
    Q_INVOKABLE void tapStatusIcon(QObject* task);
    Q_INVOKABLE void tapRow(QObject* task);
    // [{ "id", "text" }] in menu order.
    Q_INVOKABLE QVariantList getContextMenuItems(QObject* task) const;
    Q_INVOKABLE void chooseMenuItem(QObject* task, const QString& id);
    // Only a BitTorrent task has a link that another tool can take.
    static bool canLaunchOtherTool(QObject* task);
    Q_INVOKABLE void launchOtherDownloadTool(QObject* task);

    QCoro::Task<> onMenuRedownloadSelected(DownloadTask* task);
    QCoro::Task<> onMenuDeleteSelected(DownloadTask* task);
    QCoro::Task<> launchOtherTool(DownloadTask* task);
    // Shares a resolved resource with the service, without a notice.
    static QCoro::Task<> shareResolved(api::ResolveResult result);
    static void tryOpenFileExplorer(DownloadTask* task);
    static void copyMagnet(DownloadTask* task);

signals:
    // A tap on a task whose metadata is in: the downloads page opens its file-choice dialog.
    void resolveDialogRequested(QObject* task);

private:
    DownloadItemController() = default;
};
