/*
 * Fetches "/register/" and unwraps the service's envelope into the returned reply.
 */
#include "pages/SignUp/SignUpProvider.h"

namespace {
const QString registerPath = QStringLiteral("/register/");
}  // namespace

QCoro::Task<Reply> SignUpProvider::getLoginKey() {
    const Reply reply = co_await get(registerPath);
    co_return reply.fromEnvelope();
}
