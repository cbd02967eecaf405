#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>

#include "Core/Download/LibDlengine/api/RequestSlots.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <utility>

namespace api {

// The HTTP client of the engine's local API: one connection pool for the engine's address,
// the API token on every request, and the engine's time-outs. At most `maxInFlight` requests
// are handed to the pool at once, one per connection it opens; the rest wait in order, and
// their time limits start when they are handed over.
class Client {
public:
    struct Timeouts {
        // To connect and hand the request over.
        std::chrono::milliseconds connectSend{5000};
        // Of silence while the answer is awaited or arrives.
        std::chrono::milliseconds receive{60000};
    };
    static constexpr int maxInFlight = 6;
    struct Reply {
        int status = 0;
        QByteArray body;
    };
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    // `address` is host:port; an empty token sends no token header at all.
    Client(const QString& address, const QString& token, Timeouts timeouts);
    Client(const QString& address, const QString& token) : Client(address, token, Timeouts{}) {}

    // `target` is the path and query below the base URL. Throws HttpClientException for a
    // transport failure, a time-out or a status outside 200 to 299. With an `owner`, the
    // request is given up (a transport failure) once the owner is destroyed.
    QCoro::Task<Reply> send(QByteArray method, QString target, QByteArray body = {},
                            Headers headers = {}, const QObject* owner = nullptr);
    // Whether no request is in flight or waiting.
    bool idle() const;

private:
    QNetworkAccessManager m_network;
    RequestSlots m_slots{maxInFlight};
    QString m_baseUrl;
    QByteArray m_token;
    Timeouts m_timeouts;
};

}  // namespace api
