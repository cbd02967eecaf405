/*
 * Drives the two stages of the forgot-password page. Submit runs the mail request first and, once
 * the page is in its reset stage, the reset request. Each request raises loading while it runs, so
 * submit ignores taps in between. An unanswered reply shows a notice. A status-200 mail reply
 * moves to the reset stage and the verification page after a short delay.
 */
#include "pages/ForgetPasswordScreen/ForgotPasswordController.h"

#include "Core/Locale/Messages.h"
#include "Core/Log/LogAreas.h"
#include "pages/ForgetPasswordScreen/ForgotPasswordProvider.h"
#include "toolkit/Async.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"

#include <QDebug>
#include <QJsonObject>
#include <QTimer>

namespace {
const QString verificationRoute = QStringLiteral("/verification");
const QString errorTitle = QStringLiteral("Something Error!");

// Logs the reply's status text and shows it under the translated error title.
void noticeUnanswered(const Reply& reply) {
    qCDebug(lcAccounts).noquote() << reply.statusText;
    Notifier::instance().show(Messages::translate(errorTitle), reply.statusText);
}

// The body's "msg" field as text, used only for the log; empty when the reply has no body object.
QString replyMessage(const Reply& reply) {
    const auto body = reply.object();
    return body ? body->value(QLatin1String("msg")).toVariant().toString() : QString();
}
}  // namespace

ForgotPasswordController::ForgotPasswordController(ForgotPasswordProvider* provider)
    : m_provider(provider) {}

QString ForgotPasswordController::getContent() const {
    return Messages::translate(m_resetStage ? QStringLiteral("Reset Password")
                                            : QStringLiteral("Send Email"));
}

void ForgotPasswordController::setLoading(bool loading) {
    if (m_loading == loading) return;
    m_loading = loading;
    emit loadingChanged();
}

void ForgotPasswordController::submit() {
    qCDebug(lcAccounts) << "submit";
    if (m_loading || !m_provider) return;
    if (m_resetStage)
        Async::runDetached(resetPassword());
    else
        Async::runDetached(sendEmail());
}

QCoro::Task<> ForgotPasswordController::sendEmail() {
    // The page may be destroyed while the request is awaited, so the guard is checked after the
    // await before any member is touched.
    QPointer<ForgotPasswordController> self(this);
    qCDebug(lcAccounts) << "sending  ";
    setLoading(true);
    const Reply reply = co_await m_provider->postForgotPassword(m_email);
    if (!self) co_return;
    qCDebug(lcAccounts).noquote() << "get response" << replyMessage(reply);
    if (!reply.answered()) {
        noticeUnanswered(reply);
        setLoading(false);
        co_return;
    }
    // A non-200 answer only ends loading; no notice is shown here.
    if (reply.status != 200) {
        setLoading(false);
        co_return;
    }
    // A timer of this page: the step is dropped when the page has gone meanwhile.
    QTimer::singleShot(settleMs, this, &ForgotPasswordController::enterResetStage);
}

// Runs from the timer. Loading ends only now, so the spinner stays up for settleMs. The stage
// flips before the push, so the button reads the reset label when the user returns.
void ForgotPasswordController::enterResetStage() {
    setLoading(false);
    m_resetStage = true;
    emit resetStageChanged();
    Router::instance().push(verificationRoute, m_email);
}

QCoro::Task<> ForgotPasswordController::resetPassword() {
    QPointer<ForgotPasswordController> self(this);
    qCDebug(lcAccounts) << "resetPassword";
    setLoading(true);
    const Reply reply =
        co_await m_provider->postResetPassword(m_email, m_newPassword, m_confirmPassword, m_code);
    // A success has replaced this page with the sign-in page already.
    if (!self) co_return;
    // Loading ends whatever the status; only an unanswered reply shows a notice.
    setLoading(false);
    if (!reply.answered()) noticeUnanswered(reply);
}
