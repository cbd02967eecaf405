#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// What a service call hands its caller. A request that could not be sent, or that timed out,
// gives a reply without status and body; its status text says why.
class Reply {
public:
    // Why a request got no reply.
    enum class Failure { None, Unreachable, TimedOut };

    std::optional<int> status;
    QString statusText;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Failure failure = Failure::None;

    bool answered() const { return failure == Failure::None; }
    bool timedOut() const { return failure == Failure::TimedOut; }
    // The body as a JSON object; none when it is empty, not JSON or not an object.
    std::optional<QJsonObject> object() const;

    // The reply of the service's own making: the envelope's "statusCode" becomes the status
    // (none when absent), with an empty status text, no headers and the unchanged body.
    Reply fromEnvelope() const;

    static Reply unanswered(const QString& why, Failure failure);
};
