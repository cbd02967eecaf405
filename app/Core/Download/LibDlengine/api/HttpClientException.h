#pragma once

#include <QString>

#include <stdexcept>

namespace api {

// A request to the engine that failed in transport: no connection, a time-out, or an HTTP
// status outside 200 to 299. The message is the HTTP client's own.
class HttpClientException : public std::runtime_error {
public:
    HttpClientException(const QString& message, bool timedOut, int status);

    QString message() const { return m_message; }
    bool timedOut() const { return m_timedOut; }
    int status() const { return m_status; }  // 0 when no answer came

private:
    QString m_message;
    bool m_timedOut;
    int m_status;
};

}  // namespace api
