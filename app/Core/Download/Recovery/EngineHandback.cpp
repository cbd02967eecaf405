/*
 * Recreates engine tasks for downloads whose engine task is gone. lost decides from the task and
 * its stored status whether one is needed. bringBack resolves the task's link through the engine
 * and creates a task for the same file name and folder, with reclaim set in the options' extra
 * object. The new task is then paused unless the stored status was idle, downloading or completed.
 * Any exception is logged and turned into false.
 */
#include "Core/Download/Recovery/EngineHandback.h"

#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Log/LogManager.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>

bool EngineHandback::lost(const DownloadTask& task, DownloadStatus stored) {
    // Nothing to do for a task that still has an engine task, is retired, or has no link to
    // resolve.
    if (task.haveTaskInBackend() || task.retired() || task.resolveText().isEmpty()) return false;
    switch (stored) {
        case DownloadStatus::IDLE:
        case DownloadStatus::Downloading:
        case DownloadStatus::Paused:
        case DownloadStatus::Failed:
        case DownloadStatus::InRecycleBin:
            return true;
        case DownloadStatus::Completed:
            return task.url().isEmpty();  // a torrent goes on seeding
        default:
            return false;  // it never had an engine task
    }
}

QCoro::Task<bool> EngineHandback::bringBack(DownloadTask* task, DownloadStatus stored) {
    // The link and target path are read before the first await. Afterwards the task is touched
    // only once the QPointer shows it still exists.
    const QPointer<DownloadTask> self(task);
    const QString link = task->resolveText();
    const QFileInfo content(task->savepath());
    try {
        const api::ResolveResult resolved =
            co_await api::resolve(api::Request::forLink(link), task);
        // The task was freed or retired while the link resolved, so no engine task is created.
        if (!self || task->retired()) co_return false;
        // Every file: the engine takes an empty selection as all of them.
        api::CreateTask body;
        body.rid = resolved.id;
        // savepath is split into its last name and parent folder, e.g. /d/x/movie becomes "movie"
        // in "/d/x".
        body.opt = api::Options::forDownload(content.fileName(), content.path(), {});
        // Existing extra keys are kept when extra holds an object. Any other value starts from an
        // empty object.
        QJsonObject extra = body.opt.extra.value_or(QJsonValue()).toObject();
        extra.insert(QStringLiteral("reclaim"), true);  // what is on disk there is this task's
        body.opt.extra = extra;
        const QString id = co_await api::createTask(body);
        const bool goesOn = stored == DownloadStatus::IDLE ||
                            stored == DownloadStatus::Downloading ||
                            stored == DownloadStatus::Completed;
        // Paused, Failed and InRecycleBin tasks are paused right after creation. A failing pause
        // also ends in the catch and gives false, even though the engine task now exists.
        if (!goesOn) co_await api::pauseTask(id);
    } catch (const std::exception& e) {
        LogManager::logger().w(QStringLiteral("task %1 not handed to the engine: %2")
                                   .arg(link, QString::fromUtf8(e.what())));
        co_return false;
    }
    co_return true;
}
