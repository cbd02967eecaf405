/*
 * Sends the email and code to "/verify" through postSecret and returns its reply as it is, with no
 * unwrapping here.
 */
#include "pages/VerificationScreen/VerificationProvider.h"

namespace {
const QString verifyPath = QStringLiteral("/verify");
}  // namespace

QCoro::Task<Reply> VerificationProvider::Verify(QString email, QString code) {
    return postSecret(verifyPath,
                      {{QStringLiteral("email"), email}, {QStringLiteral("code"), code}});
}
