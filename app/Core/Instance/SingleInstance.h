#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

// One running client per user. The first start holds a lock in the user's runtime folder and
// listens on an owner-only local socket beside it; a later start hands its file arguments over
// that socket and ends, and the running one raises its window and takes the files.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { Primary, Forwarded, Failed };

    static SingleInstance& instance();

    // Becomes the running instance, or forwards `files` to the one that runs.
    Role claim(const QStringList& files);

    // The runtime folder's socket and lock; a test may point them elsewhere before claim().
    static QString socketPath();
    static QString lockPath();

    // File arguments of a command line (paths or file:// URLs) as absolute local paths.
    static QStringList fileArguments(const QStringList& arguments);

signals:
    void filesReceived(const QStringList& files);
    void raiseRequested();

private:
    SingleInstance() = default;
    bool forward(const QStringList& files);
    void listen();
    void onConnection();
    void read(QLocalSocket* socket);

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
