#include "pages/FileBrowserScreen/FileBrowserBinding.h"

#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "pages/FileBrowserScreen/FileBrowserProvider.h"

void FileBrowserBinding::dependencies(RouteScope& scope) {
    scope.lazyPut<FileBrowserProvider>([] { return std::make_unique<FileBrowserProvider>(); });
    scope.lazyPut<FileBrowserController>([arguments = scope.arguments()] {
        // Asked at each use: the folder and the running tasks change while the page is open.
        FileBrowserController::Downloads downloads{
            [] { return DownloadManager::instance().downloadDir(); },
            [] { return runningSavePaths(DownloadManager::instance().downloadTasks()); }};
        return std::make_unique<FileBrowserController>(arguments, std::move(downloads));
    });
}

QStringList FileBrowserBinding::runningSavePaths(const QList<DownloadTask*>& tasks) {
    QStringList paths;
    for (const DownloadTask* task : tasks) {
        const DownloadStatus status = task->status();
        // An engine task waiting its turn writes as soon as a slot frees.
        const bool running = status == DownloadStatus::FetchingMetadata ||
                             status == DownloadStatus::Downloading ||
                             status == DownloadStatus::Enqueued ||
                             (status == DownloadStatus::IDLE && task->haveTaskInBackend());
        if (running && !task->savepath().isEmpty()) paths << task->savepath();
    }
    return paths;
}
