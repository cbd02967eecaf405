#pragma once

#include "Core/Update/UpdateProgress.h"
#include "common/entity/AppUpdate.h"
#include "common/utils/Connectivity.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QQmlEngine;
class QJSEngine;
class UpdateAPIProvider;
class UpdateDownloader;

// The newest version of the client and its installer. There is no installer facility on this
// desktop: the installer is downloaded into the user's cache folder, checked (https, the
// announced size) and then only shown in the file manager, never run.
class UpdateManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY versionChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY versionChanged)
    Q_PROPERTY(QString sizeMB READ sizeMB NOTIFY versionChanged)
    Q_PROPERTY(bool newVersionAvailable READ newVersionAvailable NOTIFY versionChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)
public:
    // What checkUpdate does on a connection.
    enum class Action { Ask, Start, Nothing };

    static UpdateManager& instance();
    static UpdateManager* create(QQmlEngine*, QJSEngine*);

    // Points the client at the chosen base URL and starts a version query, not awaited.
    QCoro::Task<> init();
    // One version query; on failure the last good answer stays and is returned.
    QCoro::Task<std::optional<AppUpdateResponseEntity>> getUpdateInfo();

    QString currentVersion() const { return m_currentVersion; }
    QString latestVersion() const { return m_latestVersion; }
    QString sizeMB() const { return m_sizeMB; }
    bool newVersionAvailable() const;
    double downloadProgress() const { return m_downloadProgress; }
    bool downloading() const { return m_upgradeId.has_value(); }
    std::optional<int> upgradeId() const { return m_upgradeId; }
    // The verified installer once the download has finished; empty before.
    QString installerPath() const { return m_installerPath; }

    static Action actionFor(const QList<ConnectivityKind>& kinds);

    // Query, then download the installer as the connection allows (asking on a mobile one).
    void checkUpdate();
    QCoro::Task<> checkUpdateTask();
    void startDownload(const AppUpdateResponseEntity& update);
    void onProgress(const UpdateProgress& record);
    void onConnectivityChanged(const QList<ConnectivityKind>& kinds);
    // Shows the verified installer in the file manager.
    void startInstall();

    // The folder the installer is downloaded to.
    static QString downloadDir();

signals:
    void versionChanged();
    void downloadProgressChanged();
    void downloadingChanged();

private:
    UpdateManager();
    void beginQuery();
    std::optional<AppUpdateResponseEntity> answered(
        const std::optional<AppUpdateResponseEntity>& result);
    void setVersions(const QString& current, const QString& latest, const QString& size);
    void setDownloadProgress(double progress);
    void onDownloadFinished(bool ok, const QString& why);
    void endDownload();
    void unsubscribe();
    void failed(const QString& message);

    UpdateAPIProvider* m_client;
    QString m_currentVersion;
    QString m_latestVersion;
    QString m_sizeMB;
    double m_downloadProgress = 0;
    std::optional<int> m_upgradeId;
    int m_nextId = 1;
    std::optional<AppUpdateResponseEntity> m_lastAnswer;
    AppUpdateResponseEntity m_downloading;
    QPointer<UpdateDownloader> m_downloader;
    QString m_installerPath;
    QList<QMetaObject::Connection> m_connectivitySubscription;
    std::optional<QList<ConnectivityKind>> m_lastKinds;
};
