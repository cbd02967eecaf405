#pragma once

#include "Core/Download/DownloadTask/DownloadStatus.h"

#include <QCoro/QCoroTask>

class DownloadTask;

// Hands the listed tasks to an engine that started with a fresh store, its old one damaged and
// set aside: each task that had an engine task gets one again, for the same file or folder on
// disk (a torrent checks what is there; a URL download starts over in its own file), in the
// state the user left it.
class EngineHandback {
public:
    // Whether the task, stored as `stored`, lost an engine task that it needs: a finished URL
    // download has its file and needs none.
    static bool lost(const DownloadTask& task, DownloadStatus stored);
    // Resolves the task's link and creates its engine task, which goes on when the task was
    // downloading, waiting or (a torrent) finished, and is paused otherwise; false when the
    // engine refused.
    static QCoro::Task<bool> bringBack(DownloadTask* task, DownloadStatus stored);
};
