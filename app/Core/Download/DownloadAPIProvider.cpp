/*
 * Derives a torrent's info hash from a task key and sends the service's download-start,
 * download-success and share requests through BaseProvider's post and get. The task-level reports
 * pull the hash out of the key and skip keys that have none. They hand the request to logFailure,
 * which awaits it and logs a non-200 status, a missing envelope or a thrown std::exception instead
 * of passing it on. Both share forms go through postShare and unwrap the envelope only after an
 * HTTP status of 200. shareTorrentWithResolve can also notify the user about the result.
 */
#include "Core/Download/DownloadAPIProvider.h"

#include "Core/Locale/Messages.h"
#include "Core/Log/LogAreas.h"
#include "common/utils/ReplyError.h"
#include "toolkit/Notifier.h"

#include <QDebug>
#include <QJsonValue>
#include <QRegularExpression>

namespace {

// Sends a report and keeps whatever goes wrong to the log.
QCoro::Task<> logFailure(QCoro::Task<Reply> report, const char* what, QString infoHash) {
    // Every std::exception from the awaited request ends here, so a failed report of that kind
    // never reaches the caller.
    try {
        const Reply reply = co_await std::move(report);
        // The warning names the status when the reply has one, "no envelope" when the service
        // answered without a status, and otherwise the reply's status text.
        if (reply.status == 200) co_return;
        qCWarning(lcDownloads).noquote()
            << what << "report failed for" << infoHash << "-"
            << (reply.status       ? QStringLiteral("status %1").arg(*reply.status)
                : reply.answered() ? QStringLiteral("no envelope")
                                   : reply.statusText);
    } catch (const std::exception& e) {
        qCWarning(lcDownloads).noquote()
            << what << "report failed for" << infoHash << "-" << e.what();
    }
}

// "msg" as the translation table's key: a text, or a numeric message code.
QString messageKey(const QJsonValue& msg) {
    // A numeric msg such as 2001 becomes the key "2001"; any other JSON type gives toString's
    // text, which is empty for a non-string.
    return msg.isDouble() ? QString::number(msg.toInteger()) : msg.toString();
}

}  // namespace

QString DownloadAPIProvider::infoHashOf(const QString& taskKey) {
    // Only a magnet key carries the hash this way; a URL key may contain the same text.
    static const QRegularExpression btih(QStringLiteral("btih:(\\w+)"));
    // For "magnet:?xt=urn:btih:ABC123&dn=x" the match is "ABC123", since \w+ stops at '&'. A URL
    // that merely contains "btih:" is rejected by this prefix check, and a magnet without "btih:"
    // yields an empty capture.
    if (!taskKey.startsWith(QLatin1String("magnet:"), Qt::CaseInsensitive)) return QString();
    return btih.match(taskKey).captured(1);
}

QCoro::Task<Reply> DownloadAPIProvider::reportDownloadStart(QString infoHash, QString name,
                                                            qint64 size) {
    const QJsonObject body{{QStringLiteral("info_hash"), infoHash},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("size"), size}};
    const Reply reply = co_await post(QStringLiteral("/report/download_start/"), body);
    co_return reply.fromEnvelope();
}

QCoro::Task<Reply> DownloadAPIProvider::reportDownloadSuccess(QString infoHash) {
    // The hash goes as the query key "infohash" here, while the start report's body uses
    // "info_hash".
    const Query query{{QStringLiteral("infohash"), infoHash}};
    const Reply reply = co_await get(QStringLiteral("/report/download_success/"), query);
    co_return reply.fromEnvelope();
}

QCoro::Task<Reply> DownloadAPIProvider::postShare(QString hash, QString name, qint64 size) {
    const QJsonObject body{{QStringLiteral("infohash"), hash},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("size"), size},
                           {QStringLiteral("discovered_on"), 0}};
    co_return co_await post(QStringLiteral("/add_new_torrent/"), body);
}

QCoro::Task<std::optional<Reply>> DownloadAPIProvider::shareTorrent(QString hash, QString name,
                                                                    qint64 size) {
    const Reply reply = co_await postShare(hash, name, size);
    // A non-200 HTTP reply gives none without reading the envelope; otherwise the envelope's own
    // status reaches the caller.
    if (reply.status != 200) co_return std::nullopt;
    co_return reply.fromEnvelope();
}

QCoro::Task<> DownloadAPIProvider::reportStartOfTask(QString taskKey, QString name,
                                                     qint64 totalBytes) {
    const QString infoHash = infoHashOf(taskKey);
    // A URL or bare-hash task sends no request at all.
    if (infoHash.isEmpty()) co_return;
    co_await logFailure(reportDownloadStart(infoHash, name, totalBytes), "download start",
                        infoHash);
}

QCoro::Task<> DownloadAPIProvider::reportSuccessOfTask(QString taskKey) {
    const QString infoHash = infoHashOf(taskKey);
    if (infoHash.isEmpty()) co_return;
    co_await logFailure(reportDownloadSuccess(infoHash), "download success", infoHash);
}

QCoro::Task<std::optional<Reply>> DownloadAPIProvider::shareTorrentWithResolve(
    api::ResolveResult result, bool showMessage) {
    // postShare is used instead of shareTorrent so that the raw reply, unanswered ones included,
    // can go to notifyUnanswered.
    const Reply sent = co_await postShare(result.res.hash, result.res.name, result.res.size);
    // A share the user asked for says when it did not reach the service.
    if (showMessage) ReplyError::notifyUnanswered(sent);
    const std::optional<Reply> reply =
        sent.status == 200 ? std::optional<Reply>(sent.fromEnvelope()) : std::nullopt;
    // Both the HTTP status and the envelope status must be 200 before the success notice is shown.
    if (reply && reply->status == 200 && showMessage) {
        const std::optional<QJsonObject> body = reply->object();
        // A missing body or msg gives an empty key, which selects the default success text.
        const QString msg = body ? messageKey(body->value(QLatin1String("msg"))) : QString();
        Notifier::instance().show(
            Messages::translate(QStringLiteral("提示")),
            Messages::translate(msg.isEmpty() ? QStringLiteral("分享成功") : msg));
    }
    co_return reply;
}
