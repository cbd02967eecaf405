/*
 * Posts the key under "secret_32" to "/login/" and unwraps the service's envelope into the
 * returned reply.
 */
#include "pages/SignIn/SignInProvider.h"

namespace {
const QString loginPath = QStringLiteral("/login/");

QJsonObject loginBody(const QString& key) {
    return QJsonObject{{QStringLiteral("secret_32"), key}};
}
}  // namespace

QCoro::Task<Reply> SignInProvider::signIn(QString key) {
    const Reply reply = co_await post(loginPath, loginBody(key));
    co_return reply.fromEnvelope();
}
