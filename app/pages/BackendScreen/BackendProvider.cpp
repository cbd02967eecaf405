/*
 * Makes the administrator page's three POST calls. Each turns the raw reply into the service's
 * envelope through Envelope::read. The JSON bodies are built by the plain helpers in the anonymous
 * namespace, and the coroutines only pass them on.
 */
#include "pages/BackendScreen/BackendProvider.h"

#include "Core/Backend/Envelope.h"
#include "common/utils/Secrets.h"

namespace {
const QString mailPath = QStringLiteral("/backend/email/");
const QString recentUsersPath = QStringLiteral("/backend/get_recent_registed_users_count/");
const QString deleteUserPath = QStringLiteral("/backend/delete_current_user/");
const QString optionKey = QStringLiteral("option");
const QString emailKey = QStringLiteral("email");
const QString passwordKey = QStringLiteral("password");
const QString daysKey = QStringLiteral("recent_days");
const QByteArray postMethod("POST");

// The bodies are built outside the coroutines (see toolkit/Async.h).
QJsonObject mailBody(const QString& option, const QString& email, const QString& password) {
    return {{optionKey, option}, {emailKey, email}, {passwordKey, password}};
}
QJsonObject daysBody(double days) {
    // The days go out as a JSON number, for example 1.5.
    return {{daysKey, days}};
}
}  // namespace

QCoro::Task<Reply> BackendProvider::operateMail(QString option, QString email, QString password) {
    Secrets::add(password);  // a mailbox password never reaches a trace
    // A non-empty password over a client that may not carry secrets gets refuseInsecure()'s reply,
    // and no request is sent. An empty password, as deleteEmail sends, always goes out.
    if (!password.isEmpty() && !carriesSecrets()) co_return refuseInsecure();
    const Reply reply = co_await post(mailPath, mailBody(option, email, password));
    co_return Envelope::read(reply);
}

QCoro::Task<Reply> BackendProvider::getRecentRegistedUserCount(double days) {
    const Reply reply = co_await post(recentUsersPath, daysBody(days));
    co_return Envelope::read(reply);
}

QCoro::Task<Reply> BackendProvider::deleteCurrentUser() {
    // Uses send() directly with POST, no headers and std::nullopt as the body.
    const Reply reply = co_await send(postMethod, deleteUserPath, {}, std::nullopt);
    co_return Envelope::read(reply);
}
