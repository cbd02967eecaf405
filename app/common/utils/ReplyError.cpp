#include "common/utils/ReplyError.h"

#include "Core/Locale/Messages.h"
#include "toolkit/Notifier.h"

namespace {
std::string describe(const Reply& reply, const std::string& what) {
    if (!reply.answered()) return what + ": no reply (" + reply.statusText.toStdString() + ")";
    return what + " (HTTP " + std::to_string(reply.status.value_or(0)) + ")";
}
}  // namespace

ReplyError::ReplyError(const Reply& reply, const std::string& what)
    : std::runtime_error(describe(reply, what)), m_status(reply.status), m_failure(reply.failure) {}

void ReplyError::notify() const {
    QString message;
    if (m_failure == Reply::Failure::TimedOut)
        message = QStringLiteral("请求超时，请检查网络连接");
    else if (m_failure == Reply::Failure::Unreachable)
        message = QStringLiteral("无法连接到服务器,请检查您的网络设置或稍后再试");
    else if (m_status != 500 && m_status != 404)
        message = QStringLiteral("服务器错误,请稍后再试");
    if (message.isEmpty()) return;
    Notifier::instance().show(Messages::translate(QStringLiteral("错误")),
                              Messages::translate(message));
}
