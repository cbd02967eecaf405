#pragma once

#include "Core/Download/LibDlengine/api/model/OptsExtraHttp.h"
#include "pages/DownloadScreen/DownloadFilterModel.h"
#include "pages/DownloadScreen/FileListView/FileTreeModel.h"
#include "toolkit/Controller.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <array>
#include <memory>

class DownloadTask;

// The downloads page: the task list under four chips, adding tasks, pausing or
// resuming all, the highlighted task, and the file-choice dialog of a task
// whose metadata is in.
class DownloadController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(int toggleIndex READ toggleIndex NOTIFY toggleIndexChanged)
    Q_PROPERTY(DownloadFilterModel* shownDownloads READ shownDownloads NOTIFY toggleIndexChanged)
    Q_PROPERTY(
        QString highlightKey READ highlightKey WRITE setHighlightKey NOTIFY highlightRequested)
    Q_PROPERTY(bool linkErrorHidden READ linkErrorHidden NOTIFY linkErrorHiddenChanged)
    Q_PROPERTY(bool canContinueAll READ canContinueAll NOTIFY canContinueAllChanged)
    Q_PROPERTY(QUrl downloadDirUrl READ downloadDirUrl NOTIFY downloadDirChanged)
    Q_PROPERTY(QString downloadDir READ downloadDir NOTIFY downloadDirChanged)
    Q_PROPERTY(QString downloadDirError READ downloadDirError NOTIFY downloadDirChanged)
    Q_PROPERTY(QString taskName READ taskName NOTIFY resolveChanged)
    Q_PROPERTY(FileTreeModel* fileTree READ fileTree CONSTANT)
    Q_PROPERTY(bool resolveBusy READ resolveBusy NOTIFY resolveChanged)
public:
    static constexpr int chipCount = 4;

    explicit DownloadController(const QVariant& argument);

    void onInit() override;
    bool onBackRequested() override;

    int toggleIndex() const { return m_toggleIndex; }
    DownloadFilterModel* shownDownloads() const { return chip(m_toggleIndex); }
    Q_INVOKABLE DownloadFilterModel* chip(int index) const;
    Q_INVOKABLE void OnToggleChanged(int index);

    QString highlightKey() const { return m_highlightKey; }
    // A notifying set: rows are told even when the key stays the same.
    void setHighlightKey(const QString& key);
    Q_INVOKABLE bool matchesHighlight(QObject* task) const;
    static bool matchesHighlight(const QString& text, const QString& taskKey);

    bool linkErrorHidden() const { return m_linkErrorHidden; }
    Q_INVOKABLE void openLinkDialog();
    // The magnet/URL dialog's confirm; `linkAccepted` closes the dialog.
    Q_INVOKABLE void submitLink(const QString& text);
    QCoro::Task<bool> addLink(QString text);

    // The .torrent picker's answer; an empty URL is a cancelled picker.
    Q_INVOKABLE void selectTorrentFiles(const QUrl& file);
    QCoro::Task<bool> addTorrentFile(QString path);

    bool canContinueAll() const;
    Q_INVOKABLE void toggleAll();

    // The file-choice dialog of a task whose metadata is in; completes when it
    // closes.
    QCoro::Task<> showResolveDialog(DownloadTask* task);
    void openResolveDialog(QObject* task);
    static api::OptsExtraHttp parseReqOptsExtra();

    QString downloadDir() const { return m_downloadDir; }
    QUrl downloadDirUrl() const { return QUrl::fromLocalFile(m_downloadDir); }
    QString downloadDirError() const;
    Q_INVOKABLE void setDownloadDirText(const QString& text);
    // The folder picker's answer; also the engine's download folder from now on.
    Q_INVOKABLE void pickDownloadDir(const QUrl& folder);

    QString taskName() const { return m_taskName; }
    FileTreeModel* fileTree() { return &m_fileTree; }
    bool resolveBusy() const { return m_resolveBusy; }
    // The dialog's "下载": `resolveFinished` closes it once the engine has the
    // task.
    Q_INVOKABLE void startResolvedDownload();
    QCoro::Task<bool> createResolvedDownload();

signals:
    void toggleIndexChanged();
    void highlightRequested();
    void linkErrorHiddenChanged();
    void linkAccepted();
    void canContinueAllChanged();
    void downloadDirChanged();
    void resolveChanged();
    void resolveFinished();

private:
    void setLinkErrorHidden(bool hidden);
    void setResolveBusy(bool busy);

    // Children of the controller: QML reads them but never owns them.
    std::array<DownloadFilterModel*, chipCount> m_chips{};
    DownloadFilterModel* m_continuable = nullptr;
    int m_toggleIndex = 0;
    QString m_highlightKey;
    bool m_linkErrorHidden = true;
    QString m_downloadDir;
    bool m_pickedDir = false;
    QPointer<DownloadTask> m_resolveTask;
    QString m_taskName;
    FileTreeModel m_fileTree;
    bool m_resolveBusy = false;
};
