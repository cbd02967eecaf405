#pragma once

#include "Core/Download/Database/TaskRowId.h"
#include "Core/Download/DownloadTask/DownloadStatus.h"
#include "Core/Download/DownloadTask/Source.h"
#include "Core/Download/LibDlengine/api/model/CreateTask.h"
#include "Core/Download/LibDlengine/api/model/OptsExtraHttp.h"
#include "Core/Download/LibDlengine/api/model/ResolveResult.h"
#include "Core/Download/LibDlengine/api/model/Task.h"
#include "Core/Download/Torrent/MyTorrent.h"
#include "Core/Download/Watch/WatchedTask.h"

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class TaskHost;
class TaskSnapshot;

// One download as the task manager keeps it. The observable values notify only when they
// change. Tasks live on the UI thread; their parent, when it is a TaskHost, is what they store
// and report through. A task may be deleted while one of its operations waits: each operation
// checks after every wait that its task still exists.
class DownloadTask : public QObject, public WatchedTask {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the DownloadManager")
    Q_PROPERTY(QString magnet READ magnet CONSTANT)
    Q_PROPERTY(QString url READ url CONSTANT)
    Q_PROPERTY(QString taskKey READ taskKey CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString savepath READ savepath NOTIFY savepathChanged)
    Q_PROPERTY(qint64 downloadedBytes READ downloadedBytes NOTIFY downloadedBytesChanged)
    Q_PROPERTY(qint64 totalBytes READ totalBytes NOTIFY totalBytesChanged)
    Q_PROPERTY(double progressRatio READ progressRatio NOTIFY progressRatioChanged)
    Q_PROPERTY(qint64 speedBytes READ speedBytes NOTIFY speedBytesChanged)
    Q_PROPERTY(DownloadStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(Source source READ source CONSTANT)
    Q_PROPERTY(QDateTime createAt READ createAt CONSTANT)
    Q_PROPERTY(bool haveTaskInBackend READ haveTaskInBackend NOTIFY engineTaskChanged)
    Q_PROPERTY(bool hasResolveResult READ hasResolveResult NOTIFY resolveResultChanged)
    Q_PROPERTY(QString failureReason READ failureReason NOTIFY failureReasonChanged)
    Q_PROPERTY(QString failureSummary READ failureSummary NOTIFY failureReasonChanged)
public:
    struct Init {
        QDateTime createAt;
        QString name;
        QString savepath;
        Source source = Source::Other;
        DownloadStatus status = DownloadStatus::Paused;
        QString magnet;
        std::optional<MyTorrent> torrent;
        QString url;
    };

    // A task with the initial values; `create` also attaches its engine task. Without a
    // TaskHost parent its operations do nothing.
    explicit DownloadTask(Init init, QObject* parent = nullptr);

    // Builds the task, then, when the engine API is ready, attaches the engine task of its key
    // from one list query and follows it once. An error of that query reaches the caller.
    static QCoro::Task<DownloadTask*> create(Init init, QObject* parent);

    QString magnet() const { return m_magnet; }
    QString url() const { return m_url; }
    const std::optional<MyTorrent>& torrent() const { return m_torrent; }
    void setTorrent(std::optional<MyTorrent> torrent);
    // What the resolve of this task asks the engine for.
    QString resolveText() const;
    // The torrent's info hash, else the magnet link, else the URL: the task's identity.
    QString taskKey() const;
    // The lower-case info hash of a BitTorrent task (from its torrent, its magnet link or a
    // bare hash key); empty for a URL task.
    QString infoHash() const;
    // What an engine task must carry to be this task's (see TaskSnapshot::keyOf); also what
    // keeps the list to one task per download.
    QString engineKey() const { return m_engineKey; }

    QString name() const { return m_name; }
    void setName(const QString& name);
    QString savepath() const { return m_savepath; }
    void setSavepath(const QString& path);
    qint64 downloadedBytes() const { return m_downloadedBytes; }
    qint64 totalBytes() const { return m_totalBytes; }
    double progressRatio() const { return m_progressRatio; }
    qint64 speedBytes() const { return m_speedBytes; }
    DownloadStatus status() const { return m_status; }
    void setStatus(DownloadStatus status);
    Source source() const { return m_source; }
    QDateTime createAt() const { return m_createAt; }
    const std::optional<api::Task>& engineTask() const { return m_engineTask; }
    void setEngineTask(std::optional<api::Task> task);
    bool reportedStart() const { return m_reportedStart; }
    QDateTime lastActive() const { return m_lastActive; }
    const std::optional<api::ResolveResult>& resolveResult() const { return m_resolveResult; }
    void setResolveResult(std::optional<api::ResolveResult> result);
    bool hasResolveResult() const { return m_resolveResult.has_value(); }
    int metadataRetries() const { return m_metadataRetries; }
    // Why a failed task failed, in the engine's words, whole and in short; empty while the task
    // has not failed or no reason is known.
    QString failureReason() const;
    QString failureSummary() const;

    // The task table's row of this task, shared by every store of it.
    const TaskRowId& rowId() const { return m_rowId; }
    void setRowId(TaskRowId id) { m_rowId = std::move(id); }
    // Set when the task left the list for good (deleted, or the table was cleared): nothing
    // it still has under way may store it, follow it or touch the engine again.
    bool retired() const { return m_retired; }
    void retire();
    // A metadata fetch (with its waits between attempts) is still under way.
    bool fetchingMetadata() const { return m_fetching; }

    QString getStatusStr() const;
    QString getSpeedStr() const;
    QString getDownloadedSizeStr() const;
    QString getSizeStr() const;
    qint64 getFileSize() const { return m_totalBytes; }
    QString getRemainingTimeStr() const;
    double getDownloadProgess() const;
    bool haveTaskInBackend() const { return m_engineTask.has_value(); }
    // Downloading or fetching metadata with no data for 15 s or more.
    bool isNotActive() const;
    bool isDownloadCompleted() const;
    // The file or folder the file manager reveals; empty without an engine task.
    QString explorerUrl() const;
    static QString safeDir(const QString& path);

    // The operations: see DownloadManager for the ones on the list.
    QCoro::Task<> start();
    QCoro::Task<> fetchMetadataByDlengine(QString text);
    QCoro::Task<> pause();
    QCoro::Task<> resume();
    // "Download again" of a failed task: continued in the engine when it has the task, fetched
    // anew otherwise; refused with a notice when the save folder's disk lacks the room left.
    QCoro::Task<> downloadAgain();
    QCoro::Task<> deleteToRecycleBin();
    // Out of the recycle bin as a paused task, whatever the engine says to the pause.
    QCoro::Task<> restore();
    QCoro::Task<> stop();
    // Failed for good (its files vanished): its engine task is paused, so it holds no slot.
    QCoro::Task<> markFailed();
    QCoro::Task<> removeGoTask();
    // Pauses the engine task `id`; a refusal is logged. Whether the engine paused it.
    static QCoro::Task<bool> pauseInEngine(QString id);
    // The engine's download of the chosen files of this task's resolve result into `folder`
    // (see createBodies); a resolve id the engine has forgotten is resolved once more. Once
    // the engine has it, the task downloads into `folder` and is stored. False when nothing
    // was created: any failure is logged, none is thrown.
    QCoro::Task<bool> createDownload(QList<qint64> selected, QString name, QString folder,
                                     api::OptsExtraHttp extra);
    // What the creation sends: one creation by resolve id, else one per chosen file under
    // `folder`, the resource's name and the file's path. Throws std::invalid_argument for a
    // chosen file without a request.
    static QList<api::CreateTask> createBodies(const api::ResolveResult& result,
                                               const QList<qint64>& selected, const QString& name,
                                               const QString& folder,
                                               const api::OptsExtraHttp& extra);

    // One refresh from a shared list answer: attaches the engine task of this key and copies
    // its figures and state.
    void applySnapshot(const TaskSnapshot& snapshot) override;
    // Whether the shared refresh still needs to follow this task.
    bool wantsFollowing() const override;
    QString watchKey() const override { return engineKey(); }
    bool holdsEngineTask() const override { return haveTaskInBackend(); }

signals:
    void nameChanged();
    void savepathChanged();
    void downloadedBytesChanged();
    void totalBytesChanged();
    void progressRatioChanged();
    void speedBytesChanged();
    void statusChanged();
    void engineTaskChanged();
    void resolveResultChanged();
    void failureReasonChanged();

private:
    template <class T>
    bool assign(T& field, const T& value, void (DownloadTask::*changed)());
    // What a second resolve asks for when the engine has forgotten the first one's id.
    QString resolveLink() const;
    // The creations of `bodies`: one by resolve id, else all sent together and awaited in turn.
    static QCoro::Task<bool> sendCreations(QList<api::CreateTask> bodies);
    QString makeEngineKey() const;
    void setSizes(qint64 downloaded, qint64 total);
    void setSpeed(qint64 speed);
    void mapEngineStatus(api::Status engineStatus);
    // The reports of a finish: the start unless sent, then the success.
    QCoro::Task<> reportFinish();
    // A task the client no longer follows (failed, binned) must not take a running slot.
    QCoro::Task<> haltInEngine();

    TaskHost* m_host;
    QString m_magnet;
    QString m_url;
    std::optional<MyTorrent> m_torrent;
    QString m_engineKey;
    QString m_savepath;
    QString m_name;
    qint64 m_downloadedBytes = 0;
    qint64 m_totalBytes = 0;
    double m_progressRatio = 0.0;
    qint64 m_speedBytes = 0;
    DownloadStatus m_status = DownloadStatus::Paused;
    Source m_source = Source::Other;
    std::optional<api::Task> m_engineTask;
    QDateTime m_createAt;
    bool m_reportedStart = false;
    QDateTime m_lastActive = QDateTime::currentDateTime();
    std::optional<api::ResolveResult> m_resolveResult;
    int m_metadataRetries = 0;
    TaskRowId m_rowId;
    bool m_retired = false;
    bool m_fetching = false;
    // Set once the success is reported, or when the task was loaded finished.
    bool m_reportedSuccess = false;
    // The engine task of a failed or binned task was told to pause.
    bool m_haltSent = false;
    QString m_engineError;
};
