#include "Core/Intent/IntentManager.h"

#include "Core/Download/DownloadManager.h"
#include "Core/Download/Torrent/MyTorrent.h"
#include "Core/Instance/SingleInstance.h"
#include "Core/Log/LogAreas.h"
#include "toolkit/Async.h"
#include "toolkit/Router.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {
const QString downloadRoute = QStringLiteral("/download");

// Why a shared path cannot be taken; empty when it can. Only regular files of a torrent's size
// are read: a FIFO or a device would block the copy for ever.
QString refusal(const QString& path) {
    std::error_code error;
    const std::filesystem::path file(path.toStdString());
    if (!std::filesystem::is_regular_file(file, error)) return QStringLiteral("not a regular file");
    const auto size = std::filesystem::file_size(file, error);
    if (error) return QString::fromStdString(error.message());
    if (qint64(size) > MyTorrent::maxFileSize)
        return QStringLiteral("larger than a torrent may be");
    return {};
}

// Copies at most the torrent size limit; runs on a worker.
QString copyBounded(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return in.errorString();
    const QByteArray bytes = in.read(MyTorrent::maxFileSize + 1);
    if (bytes.size() > MyTorrent::maxFileSize)
        return QStringLiteral("larger than a torrent may be");
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return out.errorString();
    if (out.write(bytes) != bytes.size()) return out.errorString();
    return {};
}

// "name.torrent", else "name (1).torrent", ... in `folder`.
QString freePath(const QString& folder, const QString& fileName) {
    const QFileInfo info(fileName);
    QString candidate = folder + u'/' + fileName;
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = QStringLiteral("%1/%2 (%3).%4")
                        .arg(folder, info.completeBaseName())
                        .arg(n)
                        .arg(info.suffix());
    return candidate;
}
}  // namespace

IntentManager& IntentManager::instance() {
    static IntentManager* manager = new IntentManager;
    return *manager;
}

QString IntentManager::targetDir() {
    return MyTorrent::keptFolder();
}

void IntentManager::init() {
    connect(&SingleInstance::instance(), &SingleInstance::filesReceived, this,
            &IntentManager::enqueue, Qt::UniqueConnection);
    const QStringList initial = SingleInstance::fileArguments(QCoreApplication::arguments().mid(1));
    if (!initial.isEmpty()) enqueue(initial);
}

void IntentManager::enqueue(const QStringList& files) {
    m_queue.enqueue(files);
    if (!m_draining) Async::runDetached(drain());
}

QCoro::Task<> IntentManager::drain() {
    m_draining = true;
    while (!m_queue.isEmpty()) {
        const QStringList batch = m_queue.dequeue();
        m_sharedFiles = batch;
        qCDebug(lcDownloads).noquote() << "shared files:" << batch;
        co_await handleSharedFiles(batch);
    }
    m_draining = false;
    emit idle();
}

QCoro::Task<> IntentManager::handleSharedFiles(QStringList files) {
    for (const QString& file : files) {
        try {
            co_await handleFile(file);
        } catch (const std::exception& error) {
            qCDebug(lcDownloads).noquote() << "shared file" << file << "skipped:" << error.what();
        }
    }
}

QCoro::Task<> IntentManager::handleFile(QString path) {
    const QUrl url(path);
    if (url.isLocalFile()) path = url.toLocalFile();
    if (!path.endsWith(QLatin1String(".torrent"))) co_return;
    if (const QString why = refusal(path); !why.isEmpty())
        throw std::runtime_error(why.toStdString());
    const QString folder = targetDir();
    if (!QDir().mkpath(folder)) throw std::runtime_error("cannot create the torrents folder");

    const MyTorrent torrent = co_await copyAndParse(path, folder);
    startTask(torrent);
    // Files given at start arrive before the pages are mounted or while the start page is up:
    // it forwards first, and the downloads page goes on top of where it led.
    Router& router = Router::instance();
    while (router.currentRoute().isEmpty() || router.currentRoute() == m_startRoute)
        co_await qCoro(&router, &Router::currentRouteChanged);
    showOnDownloadsPage(torrent.infoHash());
}

QCoro::Task<MyTorrent> IntentManager::copyAndParse(QString source, QString folder) {
    // A file that already lies in the folder is the copy itself.
    if (QFileInfo(source).canonicalPath() == QFileInfo(folder).canonicalFilePath())
        co_return co_await MyTorrent::parse(source);

    // Copied under a name of its own first, so a file of the same name is never overwritten.
    const QString incoming =
        folder + QStringLiteral("/.incoming-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString copyError = co_await QtConcurrent::run(copyBounded, source, incoming);
    if (!copyError.isEmpty()) {
        QFile::remove(incoming);
        throw std::runtime_error(copyError.toStdString());
    }
    std::optional<MyTorrent> parsed;
    try {
        parsed = co_await MyTorrent::parse(incoming);
    } catch (...) {
        // Kept, like any shared file, under its own name.
        QFile::rename(incoming, freePath(folder, QFileInfo(source).fileName()));
        throw;
    }
    // One copy per torrent, named after its info hash.
    const QString copy = folder + u'/' + parsed->infoHash() + QStringLiteral(".torrent");
    if (QFileInfo::exists(copy))
        QFile::remove(incoming);
    else if (!QFile::rename(incoming, copy))
        throw std::runtime_error("cannot keep the copy");
    co_return parsed->movedTo(copy);
}

void IntentManager::startTask(const MyTorrent& torrent) {
    const QString hash = torrent.infoHash();
    if (m_starting.contains(hash) || DownloadManager::instance().getDownloadTaskByTorrent(torrent))
        return;
    m_starting.insert(hash);
    Async::runDetached([](MyTorrent t, QString key) -> QCoro::Task<> {
        try {
            co_await DownloadManager::instance().downloadWithTorrent(std::move(t));
        } catch (...) {
            IntentManager::instance().m_starting.remove(key);
            throw;
        }
        IntentManager::instance().m_starting.remove(key);
    }(torrent, hash));
}

void IntentManager::showOnDownloadsPage(const QString& infoHash) {
    Router& router = Router::instance();
    if (router.currentRoute() != downloadRoute) {
        router.push(downloadRoute, infoHash);
        return;
    }
    // The page on top is the downloads page: a notifying set of its key pulses the row again.
    if (QObject* page = router.currentController()) page->setProperty("highlightKey", infoHash);
}
