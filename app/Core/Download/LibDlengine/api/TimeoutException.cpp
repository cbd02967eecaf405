/*
 * Keeps the message both as what() text and as a QString.
 */
#include "Core/Download/LibDlengine/api/TimeoutException.h"

namespace api {

TimeoutException::TimeoutException(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

}  // namespace api
