/*
 * Shared request plumbing for the service clients. Each request builds its URL from the base URL,
 * path and query, and gets the token headers when the subclass allows them. It then goes through
 * ServiceNetwork with the time-out and, if answered, is traced with credentials masked and then
 * checked. The checks show notices for server errors and refused envelopes, and fire a single
 * sign-out event for a 403 status or an envelope statusCode of 401. postSecret refuses before
 * sending when the base URL is neither https nor a loopback http host.
 */
#include "common/utils/BaseProvider.h"

#include "Core/Locale/Messages.h"
#include "Core/Log/LogAreas.h"
#include "common/Event/EventManager.h"
#include "common/Event/Events.h"
#include "common/entity/JsonReadError.h"
#include "common/utils/AppContext.h"
#include "common/utils/Secrets.h"
#include "common/utils/ServiceNetwork.h"
#include "common/utils/storage.h"
#include "toolkit/Async.h"
#include "toolkit/Notifier.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkRequest>

namespace {
const QByteArray jsonContentType("application/json; charset=utf-8");
// The message key refuseInsecure() passes to refuse(), translated when it is shown.
const QString insecureNotice = QStringLiteral("连接不安全,未发送密码或验证码");
// The most of a reply body the debug trace shows.
constexpr qsizetype traceBodyChars = 4096;
}  // namespace

BaseProvider::BaseProvider(QObject* parent) : QObject(parent) {
    onInit();
}

void BaseProvider::onInit() {
    m_baseUrl = AppContext::baseUrl();
    m_timeout = ServiceNetwork::defaultTimeout;
}

QString BaseProvider::getToken() {
    // The in-memory token wins. Storage is read only while it is empty, so an empty stored token
    // is read again on every call.
    if (const QString held = AppContext::token(); !held.isEmpty()) return held;
    QString token;
    try {
        if (const auto record = StorageUtil::instance().GetJson())
            token = record->value(QLatin1String("token")).toString();
    } catch (const JsonReadError&) {
        // An unreadable record holds no token to send.
    }
    // Registered before use so later traces mask it. Secrets::add ignores values shorter than four
    // characters.
    Secrets::add(token);
    AppContext::setToken(token);
    return token;
}

QUrl BaseProvider::urlFor(const QString& path, const Query& query) const {
    QUrl url(m_baseUrl + path);
    if (!query.isEmpty()) {
        QStringList pairs;
        for (const auto& [key, value] : query)
            pairs << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' +
                                         QUrl::toPercentEncoding(value));
        url.setQuery(pairs.join(u'&'), QUrl::StrictMode);
    }
    return url;
}

bool BaseProvider::carriesSecrets() const {
    const QUrl url(m_baseUrl);
    if (url.scheme() == QLatin1String("https")) return true;
    if (url.scheme() != QLatin1String("http")) return false;
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

void BaseProvider::showRefusal(const QJsonValue& msg) {
    // A numeric msg becomes its integer text (1005 gives "1005"), which is the key looked up for
    // translation. Any other value uses its variant text.
    const QString key =
        msg.isDouble() ? QString::number(msg.toInteger()) : msg.toVariant().toString();
    Notifier::instance().show(Messages::translate(QStringLiteral("Error")),
                              Messages::translate(key));
}

Reply BaseProvider::refuse(const QJsonValue& msg) {
    showRefusal(msg);
    Reply reply;
    reply.status = 400;
    // The body is shaped like a service envelope holding only "msg", so Reply::object() parses it
    // like a service reply.
    reply.body =
        QJsonDocument(QJsonObject{{QStringLiteral("msg"), msg}}).toJson(QJsonDocument::Compact);
    return reply;
}

Reply BaseProvider::refuseInsecure() {
    return refuse(insecureNotice);
}

QCoro::Task<Reply> BaseProvider::postSecret(QString path, QJsonObject body) {
    // Returns before any request is built, so the secret body never reaches the network.
    if (!carriesSecrets()) co_return refuseInsecure();
    const Reply reply = co_await post(path, body);
    // The caller's status is the envelope's statusCode, not the HTTP status.
    co_return reply.fromEnvelope();
}

QCoro::Task<Reply> BaseProvider::get(const QString& path, const Query& query) {
    return send("GET", path, query, std::nullopt);
}

QCoro::Task<Reply> BaseProvider::post(const QString& path, const QJsonObject& body,
                                      const Query& query) {
    return send("POST", path, query, body);
}

QCoro::Task<Reply> BaseProvider::send(QByteArray method, QString path, Query query,
                                      std::optional<QJsonObject> body) {
    QNetworkRequest request(urlFor(path, query));
    // The token headers are ours alone: the cookie jar neither adds to nor keeps from them.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // ... and they go to the base URL's origin only: a redirect elsewhere, or from https to
    // http, is not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    QByteArray payload;
    // GET passes no body, so it sends neither a payload nor a content type.
    if (body) {
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);
        request.setHeader(QNetworkRequest::ContentTypeHeader, jsonContentType);
    }
    // The request trace is written here even when no token is added.
    authRequestModifier(request, method, mayCarryToken());
    const Reply reply =
        co_await ServiceNetwork::send(std::move(request), method, std::move(payload), m_timeout);
    // An unanswered request has no reply to trace or check.
    if (!reply.answered()) co_return reply;
    logResponseModifier(reply);
    // The checks only notify or fire events; the reply reaches the caller unchanged either way.
    checkResponseModifier(reply);
    co_return reply;
}

void BaseProvider::authRequestModifier(QNetworkRequest& request, const QByteArray& method,
                                       bool withToken) {
    if (withToken) {
        // A non-null empty value keeps the header on the wire with an empty value.
        QByteArray token = getToken().toUtf8();
        if (token.isNull()) token = QByteArray("");
        // The same value goes into all three headers.
        for (const char* name : {"Authorization", "csrftoken", "Cookie"})
            request.setRawHeader(name, token);
    }
    // The whole line is redacted, so a registered token appearing in the URL is masked too.
    qCDebug(lcService).noquote() << Secrets::redact(QStringLiteral("Request: ") +
                                                    QString::fromLatin1(method) + u' ' +
                                                    request.url().toString());
}

void BaseProvider::logResponseModifier(const Reply& reply) {
    QString body = Secrets::redactJson(reply.body);
    // The cut counts characters of the masked text, but the total shown is the raw body's size: a
    // 10000-byte body shows 4096 characters and "(10000 bytes in all)".
    if (body.size() > traceBodyChars)
        body = body.left(traceBodyChars) +
               QStringLiteral("... (%1 bytes in all)").arg(reply.body.size());
    qCDebug(lcService).noquote() << QStringLiteral("Response: ") +
                                        QString::number(reply.status.value_or(0)) + u' ' + body;
}

void BaseProvider::checkResponseModifier(const Reply& reply) {
    // A reply without a status is treated as 0 and matches none of the cases below.
    const int status = reply.status.value_or(0);
    // A refused token may show in the HTTP status and in the envelope at once: one sign-out.
    bool signOut = false;
    // Only 404 and 500 get this generic notice; ReplyError::notify skips these two statuses so the
    // user does not see it twice.
    if (status == 500 || status == 404)
        Notifier::instance().show(Messages::translate(QStringLiteral("错误")),
                                  Messages::translate(QStringLiteral("服务器错误,请稍后再试")));
    if (status == 403) signOut = true;
    if (const auto envelope = reply.object()) {
        const QJsonValue code = envelope->value(QLatin1String("statusCode"));
        // Any envelope whose statusCode is not the number 200, a missing one included, counts as
        // refused: {"msg":"x"} alone shows a refusal.
        if (!(code.isDouble() && code.toDouble() == 200)) {
            showRefusal(envelope->value(QLatin1String("msg")));
            if (code.isDouble() && code.toInt() == 401) signOut = true;
        }
    }
    // Fired once, even when the 403 status and the envelope's 401 both apply.
    if (signOut) EventManager::instance().fire<SignOutRequestedEvent>();
}
