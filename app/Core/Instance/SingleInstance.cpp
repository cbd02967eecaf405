#include "Core/Instance/SingleInstance.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

namespace {
constexpr int connectTimeoutMs = 3000;
constexpr int retries = 10;
// A file list is small; anything longer is not one of ours.
constexpr qint64 maxMessageBytes = 1024 * 1024;

QString runtimeDir() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir;
}
}  // namespace

SingleInstance& SingleInstance::instance() {
    static SingleInstance* single = new SingleInstance;
    return *single;
}

QString SingleInstance::socketPath() {
    return runtimeDir() + QStringLiteral("/tarvio.socket");
}

QString SingleInstance::lockPath() {
    return runtimeDir() + QStringLiteral("/tarvio.lock");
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

SingleInstance::Role SingleInstance::claim(const QStringList& files) {
    // The lock decides; the socket only carries messages, so a stale socket file from a crash
    // never keeps a new instance from starting.
    for (int attempt = 0; attempt < retries; ++attempt) {
        auto lock = std::make_unique<QLockFile>(lockPath());
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            m_lock = std::move(lock);
            listen();
            return m_server ? Role::Primary : Role::Failed;
        }
        if (forward(files)) return Role::Forwarded;
        // The running one may still be setting up its socket.
        QThread::msleep(200);
    }
    return Role::Failed;
}

bool SingleInstance::forward(const QStringList& files) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(connectTimeoutMs)) return false;
    const QJsonObject message{{QStringLiteral("files"), QJsonArray::fromStringList(files)}};
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(connectTimeoutMs)) return false;
    // The answer says the running instance has the files.
    if (!socket.waitForReadyRead(connectTimeoutMs)) return false;
    return socket.readLine().trimmed() == "ok";
}

void SingleInstance::listen() {
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        qWarning().noquote() << "instance socket:" << m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    }
}

void SingleInstance::read(QLocalSocket* socket) {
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
    for (const QJsonValue& file : message.object().value(QLatin1String("files")).toArray())
        if (file.isString()) files << file.toString();
    socket->write("ok\n");
    socket->flush();
    emit raiseRequested();
    if (!files.isEmpty()) emit filesReceived(files);
}
