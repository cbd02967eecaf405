/*
 * Builds the exception message from the reply, and tells the user about an unusable reply through
 * the notifier, choosing the notice by whether any reply came at all.
 */
#include "common/utils/ReplyError.h"

#include "Core/Locale/Messages.h"
#include "toolkit/Notifier.h"

namespace {
const QString unreachable = QStringLiteral("无法连接到服务器,请检查您的网络设置或稍后再试");

void show(const QString& message) {
    Notifier::instance().show(Messages::translate(QStringLiteral("错误")),
                              Messages::translate(message));
}

std::string describe(const Reply& reply, const std::string& what) {
    // With what set to "search", a time-out whose status text is "timeout" gives "search: no reply
    // (timeout)", while an answered 502 gives "search (HTTP 502)".
    if (!reply.answered()) return what + ": no reply (" + reply.statusText.toStdString() + ")";
    return what + " (HTTP " + std::to_string(reply.status.value_or(0)) + ")";
}
}  // namespace

ReplyError::ReplyError(const Reply& reply, const std::string& what)
    : std::runtime_error(describe(reply, what)), m_status(reply.status), m_failure(reply.failure) {}

void ReplyError::notify() const {
    // Every request without a reply says the same: the notices of a burst of them are one.
    if (m_failure != Reply::Failure::None)
        show(unreachable);
    else if (m_status != 500 && m_status != 404)
        show(QStringLiteral("服务器错误,请稍后再试"));
}

bool ReplyError::notifyUnanswered(const Reply& reply) {
    if (reply.answered()) return false;
    show(unreachable);
    return true;
}
