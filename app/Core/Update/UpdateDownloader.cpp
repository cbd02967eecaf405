/*
 * Drives one installer download as a chain of signal handlers. start() opens the file and
 * request() sends a GET, with a Range from the file size on resume. onHeaders checks status and
 * size, onData appends chunks and onReplyFinished completes. Failures go through fail(), which
 * with m_done lets finished be emitted at most once, and drop() tears down the current reply for
 * pause and fail. report() turns file size, expected total and the current request's clock into a
 * progress record.
 */
#include "Core/Update/UpdateDownloader.h"

#include "common/utils/ReplyDeadline.h"
#include "common/utils/ServiceNetwork.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

// The file is only named here; start() opens it.
UpdateDownloader::UpdateDownloader(QUrl url, QString path, qint64 maxBytes, QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_maxBytes(maxBytes), m_file(path) {}

UpdateDownloader::~UpdateDownloader() {
    drop();
}

void UpdateDownloader::start() {
    // Truncate discards any earlier partial file at this path, so a fresh start never continues
    // old bytes.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(m_file.errorString());
        return;
    }
    request(0);
}

// The reply is dropped before the Paused report so no more data arrives. The bytes already written
// stay and decide the resume offset.
void UpdateDownloader::pause() {
    if (m_paused || m_done) return;
    m_paused = true;
    drop();
    report(UpdateProgress::Paused);
}

void UpdateDownloader::resume() {
    if (!m_paused || m_done) return;
    m_paused = false;
    // The offset is the file's current size: after 5000 bytes the request asks for "bytes=5000-".
    request(m_file.size());
}

void UpdateDownloader::request(qint64 offset) {
    QNetworkRequest request(m_url);
    // Redirects may not leave https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    if (offset > 0) request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + '-');
    // m_requestStart and the clock describe only this request: onHeaders checks the range against
    // it, and report() measures speed from it.
    m_requestStart = offset;
    m_clock.start();
    m_reply = ServiceNetwork::manager().get(request);
    // The deadline covers the wait for headers. It is stopped by the metaDataChanged connection
    // below, and onReplyFinished asks it whether a failure was a timeout.
    m_deadline = new ReplyDeadline(m_reply);
    // Goes with its reply.
    m_deadline->setParent(m_reply);
    m_deadline->setInterval(ServiceNetwork::defaultTimeout);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &UpdateDownloader::onHeaders);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateDownloader::onData);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateDownloader::onReplyFinished);
    connect(m_reply, &QNetworkReply::metaDataChanged, m_deadline, &QTimer::stop);
    m_deadline->start();
}

void UpdateDownloader::onHeaders() {
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400) return;  // followed by the network layer
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (status == 200 && m_requestStart > 0) {
        // The range was ignored: the whole file comes again.
        m_file.resize(0);
        m_file.seek(0);
        m_requestStart = 0;
    } else if (status == 206) {
        // The range must start exactly at the requested offset: asking from 5000 accepts "bytes
        // 5000-9999/10000" and fails on "bytes 0-9999/10000".
        static const QRegularExpression range(QStringLiteral("^bytes (\\d+)-"));
        const auto match = range.match(QString::fromLatin1(m_reply->rawHeader("Content-Range")));
        if (!match.hasMatch() || match.captured(1).toLongLong() != m_requestStart) {
            fail(QStringLiteral("unexpected range"));
            return;
        }
    } else if (status != 200) {
        fail(QStringLiteral("HTTP %1").arg(status));
        return;
    }
    // Content-Length counts only this response, so the offset is added: 5000 + 5000 = 10000.
    // Without a length the total stays 0 and reports carry no percent.
    m_total = length > 0 ? m_requestStart + length : 0;
    if (m_total > m_maxBytes) fail(QStringLiteral("installer larger than announced"));
}

void UpdateDownloader::onData() {
    if (!m_reply) return;
    const QByteArray chunk = m_reply->readAll();
    // The limit is checked before writing, so the file never grows past m_maxBytes even when the
    // server sends more.
    if (m_file.size() + chunk.size() > m_maxBytes) {
        fail(QStringLiteral("installer larger than announced"));
        return;
    }
    if (m_file.write(chunk) != chunk.size()) {
        fail(m_file.errorString());
        return;
    }
    // A record per chunk would flood the log; a few a second show the progress as well.
    if (m_lastReport.isValid() && m_lastReport.elapsed() < 250) return;
    // The timer starts invalid, so the first chunk reports at once; restarting it here keeps later
    // reports at least 250 ms apart.
    m_lastReport.start();
    report(UpdateProgress::Running);
}

void UpdateDownloader::onReplyFinished() {
    if (!m_reply) return;
    // Reads what is still buffered before deciding. That read may itself fail and drop the reply,
    // hence the second check.
    onData();
    if (!m_reply) return;
    // Taken before anything drops the reply, whose deletion also deletes the deadline.
    const bool timedOut = m_deadline->timedOut();
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(timedOut ? QStringLiteral("request timed out") : m_reply->errorString());
        return;
    }
    // m_done is set before the Succeeded report, so a pause() from a progress slot is ignored. The
    // file is closed before finished so the receiver sees its final size.
    drop();
    m_file.flush();
    m_done = true;
    report(UpdateProgress::Succeeded);
    m_file.close();
    emit finished(true, {});
}

// m_done makes this run once: later failures from handlers still in flight return at once, and
// finished(false) never follows a success.
void UpdateDownloader::fail(const QString& why) {
    if (m_done) return;
    m_done = true;
    drop();
    m_file.close();
    report(UpdateProgress::Failed);
    emit finished(false, why);
}

// m_reply is cleared and the reply disconnected before abort(), so the finished signal abort emits
// cannot re-enter onReplyFinished. deleteLater is used because this may run inside one of the
// reply's own signals.
void UpdateDownloader::drop() {
    if (!m_reply) return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

// Speed counts only the current request's bytes: 3000000 received after resuming at 1000000, 2000
// ms in, gives 1000000 bytes per second. Percent stays empty while the total is unknown.
void UpdateDownloader::report(int status) {
    UpdateProgress record;
    record.received = m_file.size();
    record.total = m_total;
    if (m_total > 0) record.percent = 100.0 * double(record.received) / double(m_total);
    const qint64 elapsed = m_clock.isValid() ? m_clock.elapsed() : 0;
    if (elapsed > 0) record.speed = (record.received - m_requestStart) * 1000 / elapsed;
    record.status = status;
    emit progress(record);
}
