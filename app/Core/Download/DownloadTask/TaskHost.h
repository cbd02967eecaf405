#pragma once

#include <QCoro/QCoroTask>

class DownloadTask;
class TaskWatcher;

// What a task needs of the object that owns it (its QObject parent): the shared refresh, the
// task table, the reports and the running limit. The owner outlives its tasks, so a task's
// coroutine may use it after any wait in which the task itself survived.
class TaskHost {
public:
    virtual ~TaskHost() = default;
    virtual TaskWatcher& watcher() = 0;
    virtual QCoro::Task<> saveToDB(DownloadTask* task) = 0;
    virtual QCoro::Task<> saveTaskState(DownloadTask* task) = 0;
    virtual QCoro::Task<> reportDownloadStart(DownloadTask* task) = 0;
    virtual QCoro::Task<> reportDownloadSuccess(DownloadTask* task) = 0;
    // Whether as many tasks download as may at once.
    virtual bool downloadingTasksExeed() const = 0;
};
