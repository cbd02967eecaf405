/*
 * Gives a download task row its behaviour as a QML singleton: the action icon's glyph and
 * accessible name for each status, what a tap on the icon or the row does, which context menu
 * entries appear and what each one does. Tasks arrive from QML as plain objects and are cast to
 * DownloadTask; any other object is ignored. Longer actions run as detached coroutines that open a
 * confirm dialog through Dialogs, wait for its answer map, then call DownloadTask or
 * DownloadManager. A QPointer guard drops the action if the task is gone by then.
 */
#include "widgets/Download/DownloadItemController.h"

#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/DownloadTask/InfoHash.h"
#include "Core/Locale/Messages.h"
#include "Core/Log/LogAreas.h"
#include "common/utils/AppLauncher.h"
#include "common/utils/FileExplorer.h"
#include "toolkit/Async.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Notifier.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QNetworkInformation>
#include <QPointer>
#include <QQmlEngine>

namespace {
DownloadTask* asTask(QObject* object) {
    return qobject_cast<DownloadTask*>(object);
}

// Builds one menu entry: chooseMenuItem matches on the id, and the text is looked up by key in the
// current locale.
QVariantMap menuItem(const char* id, const char* key) {
    return {{QStringLiteral("id"), QString::fromLatin1(id)},
            {QStringLiteral("text"), Messages::translate(key)}};
}

QString confirmDialogPage() {
    return QStringLiteral("widgets/Download/TaskConfirmDialog.qml");
}

// Properties for the shared confirm dialog; without a checkLabel, the dialog gets no checkLabel
// property at all.
QVariantMap confirmProperties(const char* text, const char* checkLabel) {
    QVariantMap properties{{QStringLiteral("title"), Messages::translate("提示")},
                           {QStringLiteral("text"), Messages::translate(text)}};
    if (checkLabel)
        properties.insert(QStringLiteral("checkLabel"), Messages::translate(checkLabel));
    return properties;
}

// Counts as offline only when network information is available and reports Disconnected; with no
// backend loaded, or an unknown reachability, the network counts as up.
bool offline() {
    const QNetworkInformation* info = QNetworkInformation::instance();
    return info && info->reachability() == QNetworkInformation::Reachability::Disconnected;
}
}  // namespace

DownloadItemController& DownloadItemController::instance() {
    static DownloadItemController controller;
    return controller;
}

DownloadItemController* DownloadItemController::create(QQmlEngine*, QJSEngine*) {
    // Every engine gets the same static instance; C++ ownership keeps a QML engine from deleting
    // it.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

QString DownloadItemController::getStatusIcon(int status) {
    using S = DownloadStatus;
    // The int comes from QML and is cast without a range check; any status not listed, Paused
    // among them, falls to the default glyph.
    switch (S(status)) {
        case S::FetchingMetadata:
        case S::Downloading:
            return QStringLiteral("\uf28b");  // pause-circle
        case S::FetchMetadataFailed:
            return QStringLiteral("\uf021");  // refresh
        case S::Failed:
            return QStringLiteral("\uf06a");  // exclamation-circle
        case S::Enqueued:
            return QStringLiteral("\uf252");  // hourglass-half
        case S::FetchMetadataSuccess:
        case S::Completed:
        case S::InRecycleBin:
            return {};
        default:
            return QStringLiteral("\uf01a");  // arrow-circle-o-down
    }
}

QString DownloadItemController::statusIconName(int status) {
    using S = DownloadStatus;
    switch (S(status)) {
        case S::FetchingMetadata:
        case S::Downloading:
            return Messages::translate("暂停");
        case S::FetchMetadataFailed:
            return Messages::translate("重试");
        case S::Paused:
            return Messages::translate("继续");
        default:
            // Any other status shows its status text, looked up through downloadStatusKey.
            return Messages::translate(downloadStatusKey(S(status)));
    }
}

void DownloadItemController::tapStatusIcon(QObject* object) {
    DownloadTask* task = asTask(object);
    if (!task) return;
    // Only a running, metadata-failed or paused task reacts; each action starts a coroutine that
    // is not waited on.
    switch (task->status()) {
        case DownloadStatus::FetchingMetadata:
        case DownloadStatus::Downloading:
            Async::runDetached(task->pause());
            break;
        case DownloadStatus::FetchMetadataFailed:
            Async::runDetached(task->start());
            break;
        case DownloadStatus::Paused:
            // While offline, resuming only shows a notice and the task stays paused.
            if (offline())
                Notifier::instance().show(Messages::translate("提示"),
                                          Messages::translate("网络连接已断开,请检查网络连接状态"));
            else
                Async::runDetached(task->resume());
            break;
        default:
            break;
    }
}

void DownloadItemController::tapRow(QObject* object) {
    DownloadTask* task = asTask(object);
    if (!task) return;
    // A task whose state is anything but FetchMetadataSuccess opens its file in the file explorer
    // instead.
    if (task->status() != DownloadStatus::FetchMetadataSuccess) {
        tryOpenFileExplorer(task);
        return;
    }
    emit resolveDialogRequested(task);
    // The dialog request is always emitted first; the resolve result is then shared only for a
    // task that has an info hash, has a result, and whose source is not Tarvio.
    if (!task->infoHash().isEmpty() && task->source() != Source::Tarvio && task->resolveResult())
        Async::runDetached(shareResolved(*task->resolveResult()));
}

QCoro::Task<> DownloadItemController::shareResolved(api::ResolveResult result) {
    // The result is moved into the coroutine frame, so it stays alive for as long as the share
    // runs.
    auto sharing = DownloadManager::instance().shareTorrentWithResolve(std::move(result), false);
    co_await std::move(sharing);
}

void DownloadItemController::tryOpenFileExplorer(DownloadTask* task) {
    const QString path = task->explorerUrl();
    // A task with an empty explorer path does nothing.
    if (!path.isEmpty()) FileExplorer::openAndSelectFile(path);
}

QVariantList DownloadItemController::getContextMenuItems(QObject* object) const {
    DownloadTask* task = asTask(object);
    if (!task) return {};
    QVariantList items;
    // A failed task gets redownload in place of open. Delete and copy always follow, then the
    // other-tool entry for a task with an info hash, and restore for a task in the recycle bin.
    items << (task->status() == DownloadStatus::Failed ? menuItem("redownload", "重新下载")
                                                       : menuItem("open", "打开文件夹"));
    items << menuItem("delete", "删除任务") << menuItem("copy", "复制磁链");
    if (canLaunchOtherTool(task)) items << menuItem("other", "使用其他下载工具");
    if (task->status() == DownloadStatus::InRecycleBin) items << menuItem("restore", "还原任务");
    return items;
}

void DownloadItemController::chooseMenuItem(QObject* object, const QString& id) {
    DownloadTask* task = asTask(object);
    if (!task) return;
    // Unknown ids are ignored.
    if (id == QLatin1String("open"))
        tryOpenFileExplorer(task);
    else if (id == QLatin1String("redownload"))
        Async::runDetached(onMenuRedownloadSelected(task));
    else if (id == QLatin1String("delete"))
        Async::runDetached(onMenuDeleteSelected(task));
    else if (id == QLatin1String("copy"))
        copyMagnet(task);
    else if (id == QLatin1String("other"))
        launchOtherDownloadTool(task);
    else if (id == QLatin1String("restore"))
        Async::runDetached(DownloadManager::instance().restoreTask(task));
}

void DownloadItemController::copyMagnet(DownloadTask* task) {
    // A URL task has no magnet link to copy.
    QGuiApplication::clipboard()->setText(task->url().isEmpty() ? task->taskKey() : QString());
}

QCoro::Task<> DownloadItemController::onMenuRedownloadSelected(DownloadTask* task) {
    // The dialog can stay open for a long time; the guard becomes null if the task is deleted
    // meanwhile, so it is checked before the task is used.
    QPointer<DownloadTask> guard(task);
    const QString page = confirmDialogPage();
    const QVariantMap properties = confirmProperties("是否重新下载任务?", nullptr);
    auto asking = Dialogs::instance().open(page, properties);
    const QVariant answer = co_await std::move(asking);
    // A dismissed dialog, a missing accepted key or an answer that is not a map all count as
    // declined.
    if (!guard || !answer.toMap().value(QString::fromLatin1("accepted")).toBool()) co_return;
    co_await guard->downloadAgain();
}

QCoro::Task<> DownloadItemController::onMenuDeleteSelected(DownloadTask* task) {
    QPointer<DownloadTask> guard(task);
    const QString page = confirmDialogPage();
    const QVariantMap properties = confirmProperties("是否删除任务?", "同时删除文件");
    auto asking = Dialogs::instance().open(page, properties);
    const QVariant answer = co_await std::move(asking);
    const QVariantMap result = answer.toMap();
    if (!guard || !result.value(QString::fromLatin1("accepted")).toBool()) co_return;
    DownloadManager& manager = DownloadManager::instance();
    // The dialog's check box, reported as checked, picks permanent deletion over moving the task
    // to the recycle bin.
    auto deleting = result.value(QString::fromLatin1("checked")).toBool()
                        ? manager.deleteTaskPermanently(guard)
                        : manager.deleteTaskToRecycleBin(guard);
    co_await std::move(deleting);
}

bool DownloadItemController::canLaunchOtherTool(QObject* object) {
    const DownloadTask* task = asTask(object);
    // A null or non-task object gives false.
    return task && !task->infoHash().isEmpty();
}

void DownloadItemController::launchOtherDownloadTool(QObject* object) {
    if (DownloadTask* task = asTask(object)) Async::runDetached(launchOtherTool(task));
}

QCoro::Task<> DownloadItemController::launchOtherTool(DownloadTask* task) {
    const QString hash = task->infoHash();
    if (hash.isEmpty()) co_return;
    // Only the bare link goes out: no name, no trackers from the task.
    const QString link = InfoHash::magnetOf(hash);
    bool opened = false;
    try {
        auto launching = AppLauncher::launchURL(link);
        const QList<bool> answer = co_await std::move(launching);
        // Success needs exactly two values from the launcher, both true; an answer of any other
        // shape counts as a failure.
        opened = answer.size() == 2 && answer.at(0) && answer.at(1);
    } catch (const std::exception& e) {
        // A thrown launch error is only logged; opened stays false, so the notice below still
        // shows.
        qCDebug(lcDownloads) << "launch" << link << "failed:" << e.what();
    }
    if (!opened)
        Notifier::instance().show(Messages::translate("提示"),
                                  Messages::translate("没有可以打开磁链的应用"));
}
