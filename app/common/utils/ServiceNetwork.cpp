/*
 * Sends one HTTP request through a single shared QNetworkAccessManager and turns the outcome into
 * a Reply. The ReplyDeadline is restarted at each stage of the exchange, so `timeout` limits each
 * stage on its own rather than the whole request. A progress handler cuts the download off once
 * the declared or received size passes maxReplyBytes. After the reply finishes, an oversized body,
 * a time-out and a missing HTTP status each give an unanswered Reply; any HTTP status, 4xx and 5xx
 * included, gives an answered one.
 */
#include "common/utils/ServiceNetwork.h"

#include "common/utils/ReplyDeadline.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoro/QCoroNetworkReply>

#include <memory>

QNetworkAccessManager& ServiceNetwork::manager() {
    // Parented to the application object and made on first use, so it lives until the application
    // goes away.
    static auto* network = new QNetworkAccessManager(QCoreApplication::instance());
    return *network;
}

QCoro::Task<Reply> ServiceNetwork::send(QNetworkRequest request, QByteArray method, QByteArray body,
                                        std::chrono::milliseconds timeout) {
    // The custom deleter hands the reply to deleteLater, so on every co_return its deletion is put
    // off to the event loop.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        manager().sendCustomRequest(request, method, body),
        [](QNetworkReply* r) { r->deleteLater(); });
    ReplyDeadline deadline(reply.get());
    deadline.setInterval(timeout);
    // Each handler below is connected with the deadline as its context, so Qt drops these
    // connections when the deadline is destroyed at the end of the coroutine.
    const auto rearm = [&deadline] { deadline.start(); };
    QObject::connect(reply.get(), &QNetworkReply::socketStartedConnecting, &deadline, rearm);
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &deadline, rearm);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &deadline, rearm);
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &deadline,
                     [&tooLarge, r = reply.get()](qint64 received, qint64 total) {
                         // `total` is -1 while the size is unknown. If the headers declare 5 MiB,
                         // the first call aborts even with 0 bytes received, because 5242880 is
                         // over 4194304.
                         if (tooLarge || (received <= maxReplyBytes && total <= maxReplyBytes))
                             return;
                         tooLarge = true;
                         // Queued, as the deadline's abort: the awaiter must not end in here.
                         QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
                     });
    deadline.start();
    co_await reply.get();

    // Checked first, because an aborted reply would otherwise show up below as an unreachable
    // host.
    if (tooLarge)
        co_return Reply::unanswered(QStringLiteral("reply larger than %1 bytes").arg(maxReplyBytes),
                                    Reply::Failure::Unreachable);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A time-out wins even when headers arrived: a body that stalls after its status still counts
    // as TimedOut.
    if (!status.isValid() || deadline.timedOut()) {
        if (deadline.timedOut())
            co_return Reply::unanswered(QString::fromUtf8("request timed out"),
                                        Reply::Failure::TimedOut);
        co_return Reply::unanswered(reply->errorString(), Reply::Failure::Unreachable);
    }
    Reply answer;
    answer.status = status.toInt();
    answer.statusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    answer.headers = reply->rawHeaderPairs();
    answer.body = reply->readAll();
    co_return answer;
}
