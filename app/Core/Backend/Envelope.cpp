/*
 * Turns a service reply into data or a BackendError: read checks the answer and the envelope, data
 * adds the success checks, and notify shows the message.
 */
#include "Core/Backend/Envelope.h"

#include "Core/Backend/BackendError.h"
#include "Core/Backend/JsonInteger.h"
#include "Core/Locale/Messages.h"
#include "toolkit/Notifier.h"

#include <QJsonValue>

namespace {
BackendError unanswered(const Reply& reply) {
    return BackendError(Messages::translate(
        reply.timedOut() ? QStringLiteral("请求超时，请检查网络连接")
                         : QStringLiteral("无法连接到服务器,请检查您的网络设置或稍后再试")));
}
}  // namespace

Reply Envelope::read(const Reply& reply) {
    // A timed-out request and an unreachable server get different texts.
    if (!reply.answered()) throw unanswered(reply);
    const auto body = reply.object();
    if (!body || !JsonInteger::is(body->value(QLatin1String("statusCode"))))
        throw BackendError::serverError();
    return reply.fromEnvelope();
}

QJsonObject Envelope::data(const Reply& reply) {
    const Reply own = read(reply);
    // The notice of a refusal was shown by the shared reply checks; this one says it failed.
    if (reply.status != 200 || own.status != 200) throw BackendError::serverError();
    const QJsonValue data = own.object()->value(QLatin1String("data"));
    // A missing, array or string "data" counts as malformed, like a bad envelope.
    if (!data.isObject()) throw BackendError::serverError();
    return data.toObject();
}

void Envelope::notify(const BackendError& error) {
    Notifier::instance().show(Messages::translate(QStringLiteral("错误")), error.message());
}
