#pragma once

#include <QString>

#include <stdexcept>

namespace api {

// The engine did not connect, take the request or answer in time.
class TimeoutException : public std::runtime_error {
public:
    explicit TimeoutException(const QString& message);

    QString message() const { return m_message; }

private:
    QString m_message;
};

}  // namespace api
