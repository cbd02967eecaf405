#pragma once

#include <QCoro/QCoroTask>

class DownloadTask;

// Hands the listed tasks to an engine that started with a fresh store, its old one damaged and
// set aside: each task that had an engine task gets one again, for the same file or folder on
// disk (a torrent checks what is there; a URL download starts over in its own file), in the
// state the user left it.
class EngineHandback {
public:
    // Whether the task lost an engine task that it needs: a finished URL download has its file
    // and needs none.
    static bool lost(const DownloadTask& task);
    // Resolves the task's link and creates its engine task; false when the engine refused.
    static QCoro::Task<bool> bringBack(DownloadTask* task);
};
