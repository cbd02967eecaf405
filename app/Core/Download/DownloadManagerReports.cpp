/*
 * Passes start, success and torrent-share reports on to m_apiProvider. A start sends the task key,
 * name and total size; a success sends only the key.
 */
#include "Core/Download/DownloadManager.h"

#include "Core/Download/DownloadTask/DownloadTask.h"

// The reports to the service.

QCoro::Task<> DownloadManager::reportDownloadStart(DownloadTask* task) {
    co_await m_apiProvider.reportStartOfTask(task->taskKey(), task->name(), task->totalBytes());
}

QCoro::Task<> DownloadManager::reportDownloadSuccess(DownloadTask* task) {
    co_await m_apiProvider.reportSuccessOfTask(task->taskKey());
}

QCoro::Task<std::optional<Reply>> DownloadManager::shareTorrentWithResolve(
    api::ResolveResult result, bool showMessage) {
    co_return co_await m_apiProvider.shareTorrentWithResolve(std::move(result), showMessage);
}
