#pragma once

#include "common/utils/BaseProvider.h"

// The password-reset calls of the search service. Each answers with the envelope's
// "statusCode" as its status (fromEnvelope); an input that cannot be right is refused before
// anything is sent, with a notice and status 400.
class ForgotPasswordProvider : public BaseProvider {
    Q_OBJECT
public:
    using BaseProvider::BaseProvider;

    // Whether the whole text is an e-mail address: a local part, "@", then a domain.
    static bool isEmail(const QString& text);

    // POST "/forgotpassword/" {"email", "uuid": a new random UUID}: mails a code to the address.
    QCoro::Task<Reply> postForgotPassword(QString email);
    // POST "/resetpassword/" {"email", "newpassword", "confirmpassword", "code"}; on success the
    // current page is replaced by the sign-in page.
    QCoro::Task<Reply> postResetPassword(QString email, QString newPassword,
                                         QString confirmPassword, QString code);
};
