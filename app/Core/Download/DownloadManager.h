#pragma once

#include "Core/Download/Database/TaskDatabase.h"
#include "Core/Download/DownloadAPIProvider.h"
#include "Core/Download/DownloadTask/DownloadStatus.h"
#include "Core/Download/DownloadTask/Source.h"
#include "Core/Download/DownloadTask/TaskHost.h"
#include "Core/Download/DownloadTaskListModel.h"
#include "Core/Download/LibDlengine/StartConfig.h"
#include "Core/Download/LibDlengine/api/model/DownloaderConfig.h"
#include "Core/Download/LibDlengine/api/model/OptsExtraHttp.h"
#include "Core/Download/LibDlengine/api/model/ResolveResult.h"
#include "Core/Download/Torrent/MyTorrent.h"
#include "Core/Download/Watch/TaskWatcher.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

class DownloadTask;
class QJSEngine;
class QQmlEngine;

// The owner of every download task, of the engine's start-up and configuration, of the task
// table and of the reports to the service. Process-wide; made on first use, never destroyed.
// Defined part by part: its life in DownloadManager.cpp, then DownloadManagerEngine.cpp (the
// engine's set-up and configuration), DownloadManagerOperations.cpp (the task operations),
// DownloadManagerTaskTable.cpp (the task table) and DownloadManagerReports.cpp.
class DownloadManager : public QObject, public TaskHost {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(DownloadTaskListModel* downloadTasks READ taskModel CONSTANT)
    Q_PROPERTY(int enginePort READ enginePort NOTIFY enginePortChanged)
    Q_PROPERTY(bool engineAvailable READ engineAvailable NOTIFY engineAvailableChanged)
    Q_PROPERTY(QString downloadDir READ downloadDir NOTIFY downloaderConfigChanged)
    Q_PROPERTY(int maxRunning READ maxRunning NOTIFY downloaderConfigChanged)
public:
    static DownloadManager& instance();
    static DownloadManager* create(QQmlEngine*, QJSEngine*);

    // Start-up: events, the engine, its configuration, the task table. An engine that does not
    // start leaves the client usable: the stored tasks are listed and one notice says that
    // downloads are unavailable. Runs once; later calls return at once.
    QCoro::Task<> init();
    // The one way out: stop following tasks, finish the table's queued writes, stop the engine
    // on a worker (waiting at most 10 s).
    QCoro::Task<> shutdown();

    DownloadTaskListModel* taskModel() { return &m_tasks; }
    const QList<DownloadTask*>& downloadTasks() const { return m_tasks.tasks(); }
    TaskWatcher& watcher() override { return m_watcher; }
    int enginePort() const { return int(m_enginePort); }
    bool engineAvailable() const;
    const StartConfig& startConfig() const { return m_startConfig; }

    const api::DownloaderConfig& downloaderConfig() const { return m_downloaderConfig; }
    void setDownloaderConfig(const api::DownloaderConfig& config);
    QString downloadDir() const { return m_downloaderConfig.downloadDir; }
    int maxRunning() const { return int(m_downloaderConfig.maxRunning); }
    QCoro::Task<> saveConfig();
    // Writes `config` to the engine and takes it once the engine has accepted it; a refusal
    // leaves the configuration as it was and reaches the caller.
    QCoro::Task<> applyConfig(api::DownloaderConfig config);
    QCoro::Task<> setDownloadTasks(qint64 count);
    QCoro::Task<QString> getDefaultDownloadPath();

    // Task operations. The three creations return the listed task of that key when there is
    // one, else the new task (started and listed).
    QCoro::Task<DownloadTask*> downloadWithMagnet(QString magnet, QString name, Source source);
    QCoro::Task<DownloadTask*> downloadWithURL(QString name, QString url);
    QCoro::Task<DownloadTask*> downloadWithTorrent(MyTorrent torrent);
    // A path in `folder` for `name` that no file takes yet: "a.mkv", "a(1).mkv", ...
    static QString getNewSavePath(const QString& folder, const QString& name);
    QCoro::Task<> addTask(DownloadTask* task);
    // Writes the task's row, then tells the listeners (tasksStored).
    QCoro::Task<> saveToDB(DownloadTask* task) override;
    QCoro::Task<> saveTaskState(DownloadTask* task) override;
    DownloadTask* getDownloadTaskByMag(const QString& text) const;
    DownloadTask* getDownloadTaskByTorrent(const MyTorrent& torrent) const;
    QList<DownloadTask*> getTasksByStatus(const QList<DownloadStatus>& statuses) const;
    // By default every task that downloads or waits for a slot: afterwards none downloads
    // until the user resumes one.
    QCoro::Task<> pauseAllTasks(QList<DownloadStatus> statuses = {DownloadStatus::IDLE,
                                                                  DownloadStatus::FetchingMetadata,
                                                                  DownloadStatus::Downloading});
    QCoro::Task<> continueAllTasks(QList<DownloadStatus> statuses);
    QCoro::Task<> deleteTaskToRecycleBin(DownloadTask* task);
    QCoro::Task<> restoreTask(DownloadTask* task);
    QCoro::Task<> deleteTaskPermanently(DownloadTask* task);
    // The file-choice dialog's "下载" for `task` (see DownloadTask::createDownload); false for
    // a task that is gone.
    QCoro::Task<bool> createDownload(DownloadTask* task, QList<qint64> selected, QString name,
                                     QString folder, api::OptsExtraHttp extra);
    // Resolves a link; any failure gives none. With an `owner`, the request is given up once
    // the owner is destroyed.
    QCoro::Task<std::optional<api::ResolveResult>> resolveResult(QString link,
                                                                 const QObject* owner = nullptr);
    // Whether as many tasks download as may at once.
    bool downloadingTasksExeed() const override;
    QCoro::Task<> onDownloadTaskSaveDirDeleted();

    // The task table.
    QCoro::Task<> initDatabase();
    QCoro::Task<> clearAllDataInDB();
    // Completes once every write queued so far has reached the file.
    QCoro::Task<> flushDatabase();
    // The task table's file: the application's (TaskDatabase::dbPath) or a test's.
    static QString dbPath();
    static void setDbPath(const QString& path);

    // Reports to the service; a failure is logged and dropped.
    QCoro::Task<> reportDownloadStart(DownloadTask* task) override;
    QCoro::Task<> reportDownloadSuccess(DownloadTask* task) override;
    // Submits a resolved resource to the service; see DownloadAPIProvider.
    QCoro::Task<std::optional<Reply>> shareTorrentWithResolve(api::ResolveResult result,
                                                              bool showMessage);
    // Fetches the subscribed tracker lists and writes the merged list to the engine.
    QCoro::Task<> trackerUpdate();

signals:
    // After each store of a task and after a permanent delete: the downloads page's listener.
    void tasksStored();
    void enginePortChanged();
    void engineAvailableChanged();
    void downloaderConfigChanged();

private:
    DownloadManager();
    // What the client works with while the engine's configuration is unknown.
    static api::DownloaderConfig fallbackConfig();
    void registerEvents();
    QCoro::Task<> _initLibdlengine();
    QCoro::Task<> loadDownloaderConfig();
    void _initDownloaderConfig();
    void loadStartConfig();
    QCoro::Task<DownloadTask*> newTask(QString name, QString savepath, Source source,
                                       QString magnet, std::optional<MyTorrent> torrent,
                                       QString url);
    DownloadTask* findByKey(const QString& key) const;
    QCoro::Task<std::optional<MyTorrent>> checkTorrentFile(const DownloadTask* task) const;
    static void checkTaskStatusAgain(DownloadTask* task);
    void showUnavailable();
    // A task that left the list for good: it does nothing more, and is freed.
    void discard(DownloadTask* task);
    // The first failed write of the task table tells the user; every one is logged.
    void showStoreFailure(const QString& failure);
    void showOpenReport(const TaskDatabase::OpenReport& report, qsizetype recovered);
    // After an engine start that set its damaged store aside: the listed tasks get their engine
    // tasks again, then one notice names the kept file.
    // `stored`: each listed task with the status of its row.
    QCoro::Task<> handBackToFreshEngine(
        QList<std::pair<QPointer<DownloadTask>, DownloadStatus>> stored);

    DownloadAPIProvider m_apiProvider;
    DownloadTaskListModel m_tasks;
    TaskWatcher m_watcher;
    TaskDatabase m_database;
    qint64 m_enginePort = 0;
    StartConfig m_startConfig;
    api::DownloaderConfig m_downloaderConfig;
    bool m_unavailableShown = false;
    bool m_storeFailureShown = false;
    bool m_initStarted = false;
    QString m_engineStoreSetAside;  // until the tasks are handed back
    // False while the client works with defaults because the engine's configuration did not
    // read: nothing may then be written over what the engine keeps, unless the user asks.
    bool m_configLoaded = false;
};
