/*
 * Keeps one running client per user over a lock and a local socket in a private folder. claim()
 * tries the lock without waiting: the holder listens and becomes primary, and any other start
 * connects, sends one compact JSON line {"files":[...]} and waits for the line "ok", retrying
 * while the primary does not answer. Before either is used, lstat checks the lock and socket
 * entries for their type and owner, and SO_PEERCRED checks the uid of each connection. On the
 * primary, onConnection() accepts only same-user peers, and read() parses each line and emits
 * raiseRequested and filesReceived.
 */
#include "Core/Instance/SingleInstance.h"

#include "Core/Log/LogManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Each wait in forward() (connect, write, read) may take this long, and claim() makes up to ten
// attempts with a 200 ms pause between them.
constexpr int connectTimeoutMs = 3000;
constexpr int retries = 10;
// A file list is small; anything longer is not one of ours.
constexpr qint64 maxMessageBytes = 1024 * 1024;

// lstat, so a symbolic link is reported as the link itself, not its target; any failure, including
// a missing entry, gives nullopt.
std::optional<struct stat> statOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    return info;
}

// A real folder (no link) of this user that nobody else may enter.
bool isPrivateDir(const QString& path) {
    // For example, mode 0700 passes, while 0750 fails on the group bits; a link to a folder fails
    // S_ISDIR.
    const auto info = statOf(path);
    return info && S_ISDIR(info->st_mode) && info->st_uid == ::geteuid() &&
           (info->st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Why an entry of the channel is not this user's own; empty when it is (or is absent).
QString foreignEntry(const QString& path, mode_t type) {
    // A missing entry is not foreign: tryLock creates the lock, and a missing socket just gives no
    // answer.
    const auto info = statOf(path);
    if (!info) return {};
    if ((info->st_mode & S_IFMT) != type)
        return QStringLiteral("%1 is not what the client makes").arg(path);
    if (info->st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to uid %2").arg(path).arg(info->st_uid);
    return {};
}

// A negative descriptor means no open connection and yields nullopt without asking the kernel.
std::optional<uid_t> peerUid(qintptr descriptor) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 ||
        ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials.uid;
}

bool isSameUser(const QLocalSocket& socket) {
    // An unknown uid (nullopt) never equals geteuid(), so a peer that cannot be read counts as
    // another user.
    return peerUid(socket.socketDescriptor()) == ::geteuid();
}

QString dataFolderChannel() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The result of mkdir is not checked; isPrivateDir decides afterwards, so an existing folder
    // that is a link, someone else's, or group/other-accessible yields an empty string.
    if (base.isEmpty() || !QDir().mkpath(base)) return {};
    const QString dir = base + QStringLiteral("/instance");
    ::mkdir(QFile::encodeName(dir).constData(), 0700);
    return isPrivateDir(dir) ? dir : QString();
}
}  // namespace

SingleInstance& SingleInstance::instance() {
    static SingleInstance* single = new SingleInstance;
    return *single;
}

QString SingleInstance::channelDir() {
    // Never the shared temporary folder: whoever makes the names there first would get the
    // user's files and keep the client from starting.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && isPrivateDir(runtime)) return runtime;
    return dataFolderChannel();
}

QString SingleInstance::socketPath() {
    return channelDir() + QStringLiteral("/tarvio.socket");
}

QString SingleInstance::lockPath() {
    return channelDir() + QStringLiteral("/tarvio.lock");
}

QStringList SingleInstance::fileArguments(const QStringList& arguments) {
    QStringList files;
    for (const QString& argument : arguments) {
        if (argument.startsWith(u'-')) continue;
        const QUrl url(argument);
        const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
        files << QFileInfo(path).absoluteFilePath();
    }
    return files;
}

SingleInstance::Role SingleInstance::alone(const QString& why) {
    m_aloneReason = QStringLiteral("single instance: running on its own: ") + why;
    LogManager::logger().w(m_aloneReason);
    return Role::Alone;
}

SingleInstance::Role SingleInstance::claim(const QStringList& files) {
    const QString dir = channelDir();
    if (dir.isEmpty()) return alone(QStringLiteral("no private folder for the channel"));
    const QString lockFile = dir + QStringLiteral("/tarvio.lock");
    // The lock decides; the socket only carries messages, so a stale socket file from a crash
    // never keeps a new instance from starting.
    for (int attempt = 0; attempt < retries; ++attempt) {
        if (const QString why = foreignEntry(lockFile, S_IFREG); !why.isEmpty()) return alone(why);
        auto lock = std::make_unique<QLockFile>(lockFile);
        // A stale time of 0 turns off staleness by age, so the lock counts as stale only when its
        // holder is gone; tryLock(0) returns at once.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            m_lock = std::move(lock);
            // Listening happens only after the lock is held, so only the lock holder removes and
            // recreates the socket file.
            listen(dir);
            if (!m_server) return alone(QStringLiteral("cannot listen on the channel"));
            return Role::Primary;
        }
        switch (forward(dir, files)) {
            case Forward::Done:
                return Role::Forwarded;
            case Forward::Foreign:
                // forward() has already recorded the reason through alone().
                return Role::Alone;
            case Forward::NoAnswer:
                break;
        }
        // The running one may still be setting up its socket.
        QThread::msleep(200);
    }
    // Every attempt found the lock taken but got no answer.
    return Role::Failed;
}

SingleInstance::Forward SingleInstance::forward(const QString& dir, const QStringList& files) {
    const QString path = dir + QStringLiteral("/tarvio.socket");
    if (const QString why = foreignEntry(path, S_IFSOCK); !why.isEmpty()) {
        alone(why);
        return Forward::Foreign;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    // NoAnswer is not final; claim() sleeps and tries the lock again, since the holder may have
    // exited meanwhile.
    if (!socket.waitForConnected(connectTimeoutMs)) return Forward::NoAnswer;
    if (!isSameUser(socket)) {
        socket.abort();
        alone(QStringLiteral("the process on %1 is another user's").arg(path));
        return Forward::Foreign;
    }
    const QJsonObject message{{QStringLiteral("files"), QJsonArray::fromStringList(files)}};
    // The newline frames the message; the primary reads only whole lines.
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(connectTimeoutMs)) return Forward::NoAnswer;
    // The answer says the running instance has the files.
    if (!socket.waitForReadyRead(connectTimeoutMs)) return Forward::NoAnswer;
    // Any reply other than "ok" is treated as no answer, so claim() may retry and send the same
    // files again.
    return socket.readLine().trimmed() == "ok" ? Forward::Done : Forward::NoAnswer;
}

void SingleInstance::listen(const QString& dir) {
    const QString path = dir + QStringLiteral("/tarvio.socket");
    // Clears a socket file left by an earlier run; listen would otherwise fail on the existing
    // name.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    // Owner-only permissions on the socket file, on top of the private folder and the uid check.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        LogManager::logger().w(QStringLiteral("instance socket: ") + m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

void SingleInstance::onConnection() {
    // One newConnection signal may cover several pending sockets, so all of them are drained.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isSameUser(*socket)) {
            const auto uid = peerUid(socket->socketDescriptor());
            LogManager::logger().w(
                QStringLiteral("single instance: refused a hand-over from uid %1")
                    .arg(uid ? QString::number(*uid) : QStringLiteral("unknown")));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    }
}

void SingleInstance::read(QLocalSocket* socket) {
    // A partial line waits for more data; past maxMessageBytes with no newline, the peer is cut
    // off.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxMessageBytes) socket->abort();
        return;
    }
    const QJsonDocument message = QJsonDocument::fromJson(socket->readLine(maxMessageBytes));
    if (!message.isObject()) {
        socket->abort();
        return;
    }
    QStringList files;
    // Non-string entries are dropped, and a missing "files" yields an empty list: only the window
    // is raised.
    for (const QJsonValue& file : message.object().value(QLatin1String("files")).toArray())
        if (file.isString()) files << file.toString();
    // The reply goes out before the signals, so the forwarder can end while the files are handled.
    socket->write("ok\n");
    socket->flush();
    emit raiseRequested();
    if (!files.isEmpty()) emit filesReceived(files);
}
