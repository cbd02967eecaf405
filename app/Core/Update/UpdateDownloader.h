#pragma once

#include "Core/Update/UpdateProgress.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkReply;
class ReplyDeadline;

// Fetches one installer into a file through the service network layer. Pausing drops the
// connection and keeps the partial file; resuming asks for the rest with a range request
// (a server that ignores the range sends the whole file again). Never more than `maxBytes`
// is written.
class UpdateDownloader : public QObject {
    Q_OBJECT
public:
    UpdateDownloader(QUrl url, QString path, qint64 maxBytes, QObject* parent = nullptr);
    ~UpdateDownloader() override;

    QString path() const { return m_file.fileName(); }
    bool isPaused() const { return m_paused; }
    bool isDone() const { return m_done; }

    // Starts from an empty file.
    void start();
    void pause();
    void resume();

signals:
    void progress(const UpdateProgress& record);
    // Emitted once, when the file is complete or the download has failed for good.
    void finished(bool ok, const QString& why);

private:
    void request(qint64 offset);
    void onHeaders();
    void onData();
    void onReplyFinished();
    void fail(const QString& why);
    void drop();
    void report(int status);

    QUrl m_url;
    qint64 m_maxBytes;
    QFile m_file;
    QPointer<QNetworkReply> m_reply;
    ReplyDeadline* m_deadline = nullptr;
    qint64 m_total = 0;
    qint64 m_requestStart = 0;
    QElapsedTimer m_clock;
    QElapsedTimer m_lastReport;
    bool m_paused = false;
    bool m_done = false;
};
