#pragma once

#include "common/utils/Reply.h"

#include <QByteArray>
#include <QNetworkRequest>

#include <QCoro/QCoroTask>

#include <chrono>

class QNetworkAccessManager;

// The one network access of the service clients and the base-URL probe.
class ServiceNetwork {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{10000};
    // No reply the service sends comes near this; a larger one is cut off unread.
    static constexpr qint64 maxReplyBytes = 4 * 1024 * 1024;

    static QNetworkAccessManager& manager();

    // Sends one request. `timeout` bounds the connection set-up, then the wait from sending the
    // request to the reply's headers, then the whole body. A body over maxReplyBytes is
    // dropped: the caller gets an unanswered reply, as for a time-out.
    static QCoro::Task<Reply> send(QNetworkRequest request, QByteArray method, QByteArray body,
                                   std::chrono::milliseconds timeout = defaultTimeout);
};
