#include "Core/Download/LibDlengine/api/Client.h"

#include "Core/Download/LibDlengine/api/HttpClientException.h"
#include "common/utils/ReplyDeadline.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace api {

namespace {
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Gives the slot back however the request ends.
struct SlotHold {
    RequestSlots& held;
    ~SlotHold() { held.release(); }
};

QString statusText(int status) {
    return QString::fromLatin1("HTTP status %1").arg(status);
}
}  // namespace

Client::Client(const QString& address, const QString& token, Timeouts timeouts)
    : m_baseUrl(QStringLiteral("http://") + address),
      m_token(token.toUtf8()),
      m_timeouts(timeouts) {
    // The engine is on this machine; a configured proxy must never see its token.
    m_network.setProxy(QNetworkProxy::NoProxy);
}

QCoro::Task<Client::Reply> Client::send(QByteArray method, QString target, QByteArray body,
                                        Headers headers, const QObject* owner) {
    const QPointer<const QObject> watched(owner);
    co_await m_slots.acquire();
    const SlotHold hold{m_slots};
    if (owner && !watched)
        throw HttpClientException(QString::fromLatin1("request given up"), false, 0);
    QNetworkRequest request(QUrl(m_baseUrl + target));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    if (!m_token.isEmpty()) request.setRawHeader(QByteArray("X-Api-Token"), m_token);
    // On this machine compression only costs: the engine's server compresses at its highest
    // brotli quality, about a second for the list of 1,000 tasks.
    request.setRawHeader(QByteArray("Accept-Encoding"), QByteArray("identity"));
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    // A redirect is not an answer of the engine; it counts as a status outside 2xx.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);

    std::unique_ptr<QNetworkReply, LaterDeleter> reply(
        m_network.sendCustomRequest(request, method, body));
    QNetworkReply* const raw = reply.get();
    // Queued: the owner is mid-destruction when it tells, and nothing may resume inside that.
    if (owner)
        QObject::connect(owner, &QObject::destroyed, raw, &QNetworkReply::abort,
                         Qt::QueuedConnection);

    ReplyDeadline deadline(raw);
    // Once the request is out, the receive limit bounds each silence of the engine.
    const auto receiving = [this, &deadline] { deadline.start(m_timeouts.receive); };
    QObject::connect(raw, &QNetworkReply::requestSent, &deadline, receiving);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &deadline, receiving);
    QObject::connect(raw, &QNetworkReply::downloadProgress, &deadline, receiving);
    // The network stack tells when a request is out only for requests with a body; without
    // one, both limits run as one until the answer starts.
    deadline.start(body.isEmpty() ? m_timeouts.connectSend + m_timeouts.receive
                                  : m_timeouts.connectSend);

    if (!raw->isFinished()) co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));
    deadline.stop();

    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (deadline.timedOut())
        throw HttpClientException(QString::fromLatin1("request timeout"), true, status);
    if (raw->error() != QNetworkReply::NoError)
        throw HttpClientException(raw->errorString(), false, status);
    if (status < 200 || status > 299) throw HttpClientException(statusText(status), false, status);
    co_return Reply{status, raw->readAll()};
}

bool Client::idle() const {
    return m_slots.idle() && m_network.findChildren<QNetworkReply*>().isEmpty();
}

}  // namespace api
