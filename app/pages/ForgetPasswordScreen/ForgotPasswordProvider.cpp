/*
 * Sends the two password-reset requests after checking the input locally. A malformed address, or
 * a new password that differs from its confirmation, is refused without any request. The mail
 * request sends the address with a fresh random UUID and unwraps the envelope. The reset request
 * goes through postSecret and, on status 200, replaces the current page with the sign-in page.
 */
#include "pages/ForgetPasswordScreen/ForgotPasswordProvider.h"

#include "Core/Locale/Messages.h"
#include "toolkit/Router.h"

#include <QRegularExpression>
#include <QUuid>

namespace {
const QString forgotPasswordPath = QStringLiteral("/forgotpassword/");
const QString resetPasswordPath = QStringLiteral("/resetpassword/");
const QString signInRoute = QStringLiteral("/signin");
const QString wrongAddress = QStringLiteral("请输入的正确邮件地址");
constexpr int wrongAddressCode = 10069;
constexpr int passwordsDifferCode = 10035;

QJsonObject forgotBody(const QString& email) {
    return {{QStringLiteral("email"), email},
            {QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces)}};
}

QJsonObject resetBody(const QString& email, const QString& newPassword,
                      const QString& confirmPassword, const QString& code) {
    return {{QStringLiteral("email"), email},
            {QStringLiteral("newpassword"), newPassword},
            {QStringLiteral("confirmpassword"), confirmPassword},
            {QStringLiteral("code"), code}};
}
}  // namespace

bool ForgotPasswordProvider::isEmail(const QString& text) {
    // Anchored as a whole: "$" alone would also match before a final newline.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"((?:[^<>()\[\]\\.,;:\s@"]+(?:\.[^<>()\[\]\\.,;:\s@"]+)*|".+"))"
                       R"(@(?:\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])"
                       R"(|(?:[a-zA-Z0-9-]+\.)+[a-zA-Z]{2,}))")));
    return pattern.match(text).hasMatch();
}

QCoro::Task<Reply> ForgotPasswordProvider::postForgotPassword(QString email) {
    // Unlike the reset call, this refusal carries the translated message text rather than a
    // numeric code.
    if (!isEmail(email)) co_return refuse(Messages::translate(wrongAddress));
    const Reply reply = co_await post(forgotPasswordPath, forgotBody(email));
    co_return reply.fromEnvelope();
}

QCoro::Task<Reply> ForgotPasswordProvider::postResetPassword(QString email, QString newPassword,
                                                             QString confirmPassword,
                                                             QString code) {
    if (!isEmail(email)) co_return refuse(wrongAddressCode);
    if (newPassword != confirmPassword) co_return refuse(passwordsDifferCode);
    const Reply reply = co_await postSecret(resetPasswordPath,
                                            resetBody(email, newPassword, confirmPassword, code));
    // The page changes here, so the controller's coroutine may find its page gone when it resumes.
    if (reply.status == 200) Router::instance().replace(signInRoute);
    co_return reply;
}
