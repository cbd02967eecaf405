#pragma once

#include <QString>

#include <stdexcept>

// A failed administration call or local-store query; message() is the text shown to the user.
class BackendError : public std::runtime_error {
public:
    explicit BackendError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

    // A reply that is not what the call expects: the translated server-error text.
    static BackendError serverError();

private:
    QString m_message;
};
