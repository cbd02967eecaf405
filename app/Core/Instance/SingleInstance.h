#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

// One running client per user. The first start holds a lock in a folder that only the user can
// enter (the runtime folder, else one of the client's own under the user's data folder) and
// listens on an owner-only local socket beside it; a later start hands its file arguments over
// that socket and ends, and the running one raises its window and takes the files. Both ends
// talk only to a peer of the same user; a lock or socket of anyone else is never used.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Alone: runs without the channel (no private folder, or someone else's lock or socket in
    // the way); aloneReason() says why.
    enum class Role { Primary, Forwarded, Alone, Failed };

    static SingleInstance& instance();

    // Becomes the running instance, or forwards `files` to the one that runs.
    Role claim(const QStringList& files);
    QString aloneReason() const { return m_aloneReason; }

    // The private folder of the channel, empty when there is none; its socket and lock.
    static QString channelDir();
    static QString socketPath();
    static QString lockPath();

    // File arguments of a command line (paths or file:// URLs) as absolute local paths.
    static QStringList fileArguments(const QStringList& arguments);

signals:
    void filesReceived(const QStringList& files);
    void raiseRequested();

private:
    SingleInstance() = default;
    enum class Forward { Done, NoAnswer, Foreign };
    Forward forward(const QString& dir, const QStringList& files);
    Role alone(const QString& why);
    void listen(const QString& dir);
    void onConnection();
    void read(QLocalSocket* socket);

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QString m_aloneReason;
};
