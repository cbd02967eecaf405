#pragma once

#include <QObject>
#include <QQueue>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

class MyTorrent;

// .torrent files handed to the client: the command line's file arguments at start, then what
// later starts of the program forward. Each .torrent is copied into "torrents" of the user's
// documents folder, parsed, started as a task unless one exists, and shown on the downloads
// page.
class IntentManager : public QObject {
    Q_OBJECT
public:
    static IntentManager& instance();

    // The files of the latest batch.
    const QStringList& sharedFiles() const { return m_sharedFiles; }

    // Whether batches are queued or being handled.
    bool busy() const { return m_draining; }

    // Takes the command line's files and listens for forwarded ones.
    void init();
    // Queues a batch; batches are handled one after the other, each from its own list.
    void enqueue(const QStringList& files);
    QCoro::Task<> handleSharedFiles(QStringList files);

    static QString targetDir();
    // The page the window starts on, which forwards at once: files wait until it has.
    void setStartRoute(const QString& route) { m_startRoute = route; }

signals:
    // The queue has run empty.
    void idle();

private:
    IntentManager() = default;
    QCoro::Task<> drain();
    QCoro::Task<> handleFile(QString path);
    QCoro::Task<MyTorrent> copyAndParse(QString source, QString folder);
    void startTask(const MyTorrent& torrent);
    static void showOnDownloadsPage(const QString& infoHash);

    QStringList m_sharedFiles;
    QQueue<QStringList> m_queue;
    bool m_draining = false;
    QSet<QString> m_starting;  // info hashes whose task is being created
    QString m_startRoute;
};
