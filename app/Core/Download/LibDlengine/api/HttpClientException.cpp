/*
 * Keeps the message both as what() text and as a QString, along with the time-out flag and the
 * status.
 */
#include "Core/Download/LibDlengine/api/HttpClientException.h"

namespace api {

HttpClientException::HttpClientException(const QString& message, bool timedOut, int status)
    : std::runtime_error(message.toStdString()),
      m_message(message),
      m_timedOut(timedOut),
      m_status(status) {}

}  // namespace api
