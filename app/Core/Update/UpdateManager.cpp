/*
 * Runs the version query, the installer download and the hand-off to the file manager. A query
 * goes beginQuery, provider, answered, then setVersions, which drives the three version properties
 * through one signal. startDownload checks the announcement, takes a new upgrade id and creates a
 * downloader whose signals come back to onProgress and onDownloadFinished. A connectivity
 * subscription pauses or resumes it. downloading() stays true until endDownload, which failed()
 * calls; a successful download keeps the id and sets the installer path for startInstall.
 */
#include "Core/Update/UpdateManager.h"

#include "Core/Locale/Messages.h"
#include "Core/Log/LogAreas.h"
#include "Core/Update/AppVersion.h"
#include "Core/Update/InstallerCheck.h"
#include "Core/Update/UpdateAPIProvider.h"
#include "Core/Update/UpdateDownloader.h"
#include "common/utils/AppContext.h"
#include "common/utils/Update.h"
#include "toolkit/Async.h"
#include "toolkit/Notifier.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInformation>
#include <QQmlEngine>
#include <QStandardPaths>

namespace {
// Each kind's enum value indexes the name table, so the table must keep the enumeration's order;
// the result looks like "[wifi, mobile]".
QString kindsText(const QList<ConnectivityKind>& kinds) {
    static const char* const names[] = {"none", "wifi", "ethernet", "mobile", "bluetooth", "other"};
    QStringList parts;
    for (ConnectivityKind kind : kinds) parts << QLatin1String(names[int(kind)]);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

// The installer's own file name, or a fixed one when its URL names none a folder may hold.
QString installerName(const QUrl& url) {
    // Only the last path segment is kept: "/dl/" or a path ending in ".." falls back to
    // "installer".
    const QString name = QFileInfo(url.path()).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("installer");
    return name;
}
}  // namespace

// Created on first use and never deleted.
UpdateManager& UpdateManager::instance() {
    static UpdateManager* manager = new UpdateManager;
    return *manager;
}

// QML receives the same object as instance(), and C++ ownership keeps the engine from deleting it.
UpdateManager* UpdateManager::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

// The provider is a child of this object and lives as long as it.
UpdateManager::UpdateManager() : m_client(new UpdateAPIProvider(this)) {}

// The client is set up before the first query. The query is handed to Async::runDetached, so
// init() finishes without waiting for the service.
QCoro::Task<> UpdateManager::init() {
    m_client->onInit();
    Async::runDetached(getUpdateInfo());
    co_return;
}

// beginQuery runs before the await, so the properties are settled while the service answers.
QCoro::Task<std::optional<AppUpdateResponseEntity>> UpdateManager::getUpdateInfo() {
    beginQuery();
    const auto result = co_await m_client->getVersionInfo();
    co_return answered(result);
}

// With our version 1.2.0 and no earlier answer, latest is set to 1.2.0 as well, so
// newVersionAvailable is false while the query runs.
void UpdateManager::beginQuery() {
    // Until an answer comes, the newest known version is the last good answer's, else ours.
    const QString current = AppContext::version();
    setVersions(current, m_lastAnswer ? m_lastAnswer->latestVersion : current, m_sizeMB);
}

std::optional<AppUpdateResponseEntity> UpdateManager::answered(
    const std::optional<AppUpdateResponseEntity>& result) {
    if (!result) {
        // A failed query knows of no newer version than ours.
        m_lastAnswer.reset();
        const QString current = AppContext::version();
        setVersions(current, current, m_sizeMB);
        return std::nullopt;
    }
    // A good answer is remembered so the next beginQuery can show its latest version while
    // querying again.
    m_lastAnswer = result;
    setVersions(AppContext::version(), result->latestVersion, result->sizeMB);
    return result;
}

// The three values share versionChanged, which is emitted once and only when any of them differs.
void UpdateManager::setVersions(const QString& current, const QString& latest,
                                const QString& size) {
    if (current == m_currentVersion && latest == m_latestVersion && size == m_sizeMB) return;
    m_currentVersion = current;
    m_latestVersion = latest;
    m_sizeMB = size;
    emit versionChanged();
}

// Recomputed from the stored strings on each read. An unparsable latest or current version counts
// as no update.
bool UpdateManager::newVersionAvailable() const {
    return AppVersion::isNewer(m_latestVersion, m_currentVersion);
}

// The first matching rule wins: {wifi, mobile} asks because mobile is tested first. {ethernet}
// starts, {bluetooth, none} does nothing, {none} alone asks and an empty list does nothing.
UpdateManager::Action UpdateManager::actionFor(const QList<ConnectivityKind>& kinds) {
    if (kinds.contains(ConnectivityKind::Mobile)) return Action::Ask;
    if (kinds.contains(ConnectivityKind::Wifi) || kinds.contains(ConnectivityKind::Ethernet))
        return Action::Start;
    if (kinds.contains(ConnectivityKind::Bluetooth) || kinds.contains(ConnectivityKind::Other))
        return Action::Nothing;
    if (kinds.contains(ConnectivityKind::None)) return Action::Ask;
    return Action::Nothing;
}

void UpdateManager::checkUpdate() {
    Async::runDetached(checkUpdateTask());
}

QCoro::Task<> UpdateManager::checkUpdateTask() {
    // A running download is left alone: no query and no second download.
    if (downloading()) co_return;
    const auto update = co_await getUpdateInfo();
    // newVersionAvailable() reads the values answered() has just stored.
    if (!update || !newVersionAvailable()) co_return;
    switch (actionFor(connectivityKinds(AppContext::connectivity()))) {
        case Action::Ask:
            // The callback holds its own copy of the update, because this task has ended by the
            // time the dialog is accepted; startDownload checks downloading() again then.
            AppUpdateUtil::appUpdateConformDialog([this, u = *update] { startDownload(u); });
            break;
        case Action::Start:
            startDownload(*update);
            break;
        case Action::Nothing:
            break;
    }
}

// A folder named "update" under the per-user cache location.
QString UpdateManager::downloadDir() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/update");
}

void UpdateManager::startDownload(const AppUpdateResponseEntity& update) {
    qCDebug(lcUpdate).noquote() << Messages::translate(QStringLiteral("下载地址：")) +
                                       update.fileUrl;
    if (downloading()) return;
    const QUrl url(update.fileUrl);
    const auto maxBytes = InstallerCheck::maxBytes(update.sizeMB);
    // A URL that is not https, a size that is not a plain positive number or a folder that cannot
    // be made fails before an upgrade id is taken, so failed() emits no downloadingChanged.
    if (!InstallerCheck::urlAllowed(url) || !maxBytes || !QDir().mkpath(downloadDir())) {
        failed(QStringLiteral("下载失败"));
        return;
    }
    m_downloading = update;
    m_installerPath.clear();
    // Each download gets a new id from the counter; downloading() is true from here until
    // endDownload().
    m_upgradeId = m_nextId++;
    emit downloadingChanged();
    setDownloadProgress(0);

    // Cleared so the first connectivity signal of this download is always handled.
    m_lastKinds.reset();
    if (QNetworkInformation* connectivity = AppContext::connectivity()) {
        // Both signals below can fire for one change; comparing with m_lastKinds handles each
        // distinct list of kinds once.
        const auto changed = [this] {
            const auto kinds = connectivityKinds(AppContext::connectivity());
            if (m_lastKinds == kinds) return;
            m_lastKinds = kinds;
            onConnectivityChanged(kinds);
        };
        m_connectivitySubscription
            << connect(connectivity, &QNetworkInformation::transportMediumChanged, this, changed)
            << connect(connectivity, &QNetworkInformation::reachabilityChanged, this, changed);
    }

    // The downloader is a child of this object, and the QPointer reads null once it has been
    // deleted.
    m_downloader =
        new UpdateDownloader(url, downloadDir() + u'/' + installerName(url), *maxBytes, this);
    // Connected before start(), because start() can fail at once and emit finished synchronously.
    connect(m_downloader, &UpdateDownloader::progress, this, &UpdateManager::onProgress);
    connect(m_downloader, &UpdateDownloader::finished, this, &UpdateManager::onDownloadFinished);
    m_downloader->start();
}

void UpdateManager::onProgress(const UpdateProgress& record) {
    qCDebug(lcUpdate).noquote() << QStringLiteral(
                                       "当前下载进度:%1 %  当前下载的速度 :%2  当前下载的进度 :%3  "
                                       "文件总大小 :%4")
                                       .arg(record.percent
                                                ? QString::number(*record.percent, 'f', 1)
                                                : QStringLiteral("null"))
                                       .arg(record.speed)
                                       .arg(record.received)
                                       .arg(record.total);
    // Percent arrives in 0–100 and is scaled and clamped to 0–1. Without a known total only the
    // Succeeded record moves the bar, straight to 1.0.
    if (record.percent) setDownloadProgress(qBound(0.0, *record.percent / 100.0, 1.0));
    if (record.status == UpdateProgress::Succeeded) setDownloadProgress(1.0);
}

void UpdateManager::onConnectivityChanged(const QList<ConnectivityKind>& kinds) {
    qCDebug(lcUpdate).noquote() << Messages::translate(QStringLiteral("网络状态：")) +
                                       kindsText(kinds);
    // No connection changes nothing: the downloader keeps its state and the next real medium
    // decides.
    if (kinds.contains(ConnectivityKind::None)) return;
    // Mobile is tested first, so a list with both mobile and wifi pauses. A list with only
    // ethernet neither pauses nor resumes.
    if (kinds.contains(ConnectivityKind::Mobile)) {
        qCDebug(lcUpdate) << "切换到移动网络，下载暂停";
        if (m_upgradeId && m_downloader) m_downloader->pause();
    } else if (kinds.contains(ConnectivityKind::Wifi)) {
        qCDebug(lcUpdate) << "切换到wifi网络，下载继续";
        if (m_upgradeId && m_downloader) m_downloader->resume();
    }
}

void UpdateManager::onDownloadFinished(bool ok, const QString& why) {
    // The path is read before the downloader is scheduled for deletion. deleteLater is used
    // because this runs inside the downloader's own finished signal.
    const QString path = m_downloader ? m_downloader->path() : QString();
    unsubscribe();
    if (m_downloader) m_downloader->deleteLater();
    m_downloader = nullptr;
    // The size is checked against the announcement again: with "12.5" the file must lie within
    // 52428.8 bytes of 13107200. On success the upgrade id stays, so downloading() remains true
    // and installerPath() is set for startInstall().
    if (ok && InstallerCheck::sizeMatches(QFileInfo(path).size(), m_downloading.sizeMB)) {
        m_installerPath = path;
        return;
    }
    qCDebug(lcUpdate).noquote() << "installer download failed:"
                                << (ok ? QStringLiteral("size differs") : why);
    // A partial or wrong-sized file is removed before failed() ends the download and notifies.
    QFile::remove(path);
    failed(QStringLiteral("下载失败"));
}

// Only the folder is opened, never the installer. A size mismatch or a failed open ends the
// download through failed().
void UpdateManager::startInstall() {
    if (!m_upgradeId || m_installerPath.isEmpty()) return;
    // Checked again: the file lies in a folder other programs can write to.
    const bool intact =
        InstallerCheck::sizeMatches(QFileInfo(m_installerPath).size(), m_downloading.sizeMB);
    if (!intact ||
        !QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_installerPath).absolutePath())))
        failed(QStringLiteral("安装失败"));
}

// The message is a translation key, translated here together with the title.
void UpdateManager::failed(const QString& message) {
    endDownload();
    Notifier::instance().show(Messages::translate(QStringLiteral("错误")),
                              Messages::translate(message));
}

// Only the connectivity connections of the current download are removed.
void UpdateManager::unsubscribe() {
    for (const auto& connection : std::as_const(m_connectivitySubscription)) disconnect(connection);
    m_connectivitySubscription.clear();
}

// Undoes what startDownload set up. downloadingChanged is emitted only when an upgrade id was set.
void UpdateManager::endDownload() {
    unsubscribe();
    if (m_downloader) m_downloader->deleteLater();
    m_downloader = nullptr;
    m_installerPath.clear();
    setDownloadProgress(0);
    if (m_upgradeId) {
        m_upgradeId.reset();
        emit downloadingChanged();
    }
}

void UpdateManager::setDownloadProgress(double progress) {
    // qFuzzyCompare cannot compare values near 0, so both sides are shifted by 1.0. A change of
    // 0.0001 still emits, since 1.0001 and 1.0 differ.
    if (qFuzzyCompare(1.0 + progress, 1.0 + m_downloadProgress)) return;
    m_downloadProgress = progress;
    emit downloadProgressChanged();
}
