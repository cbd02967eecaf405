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

    static QNetworkAccessManager& manager();

    // Sends one request. `timeout` bounds the connection set-up and, once more, the wait from
    // sending the request to the reply's headers; a body that has started arrives without one.
    static QCoro::Task<Reply> send(QNetworkRequest request, QByteArray method, QByteArray body,
                                   std::chrono::milliseconds timeout = defaultTimeout);
};
