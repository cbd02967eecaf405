/*
 * Parses a reply's body as a JSON object, rebuilds a reply from the service's envelope, and makes
 * the reply for a request that got none.
 */
#include "common/utils/Reply.h"

#include <QJsonDocument>
#include <QJsonValue>

std::optional<QJsonObject> Reply::object() const {
    if (body.isEmpty()) return std::nullopt;
    const auto document = QJsonDocument::fromJson(body);
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

Reply Reply::fromEnvelope() const {
    Reply own;
    own.body = body;
    own.failure = failure;
    // Only an unanswered reply keeps its status text, so the reason for the failure survives.
    if (!answered()) own.statusText = statusText;
    if (const auto envelope = object()) {
        const QJsonValue code = envelope->value(QLatin1String("statusCode"));
        // A statusCode that is not a number leaves the status empty.
        if (code.isDouble()) own.status = code.toInt();
    }
    return own;
}

Reply Reply::unanswered(const QString& why, Failure failure) {
    Reply reply;
    reply.statusText = why;
    reply.failure = failure;
    return reply;
}
