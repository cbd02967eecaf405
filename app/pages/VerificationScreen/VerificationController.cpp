/*
 * Runs the verification page. The code entry reports through onCompleted and onEditing, the verify
 * button checks email and code with VerificationProvider, and the resend button mails another code
 * through ForgotPasswordProvider. Two timers carry the timing: a repeating one-second countdown
 * that holds resending back, and a single-shot timer that raises verified no sooner than
 * verifyDelayMs after the tap. Each setter emits only on a real change.
 */
#include "pages/VerificationScreen/VerificationController.h"

#include "Core/Log/LogAreas.h"
#include "pages/ForgetPasswordScreen/ForgotPasswordProvider.h"
#include "pages/VerificationScreen/VerificationProvider.h"
#include "toolkit/Async.h"

#include <QDebug>

VerificationController::VerificationController(ForgotPasswordProvider* forgotPasswordProvider,
                                               VerificationProvider* verificationProvider,
                                               QString email)
    : m_forgotPasswordProvider(forgotPasswordProvider),
      m_verificationProvider(verificationProvider),
      m_email(std::move(email)) {
    m_countdownTimer.setInterval(1000);
    connect(&m_countdownTimer, &QTimer::timeout, this, &VerificationController::tick);
    m_verifiedTimer.setSingleShot(true);
    connect(&m_verifiedTimer, &QTimer::timeout, this, &VerificationController::setVerified);
}

void VerificationController::onCompleted(const QString& code) {
    qCDebug(lcAccounts) << "onCompleted " << code.size()
                        << "digits";  // the code itself stays out of logs
    setCode(code);
}

void VerificationController::onEditing(bool editing) {
    qCDebug(lcAccounts) << "onEditing " << editing;
    setComplete(!editing);
}

void VerificationController::startVerify() {
    Async::runDetached(Verify());
}

QCoro::Task<> VerificationController::Verify() {
    QPointer<VerificationController> self(this);
    if (!m_verificationProvider) co_return;
    QElapsedTimer sinceTap;
    sinceTap.start();
    const Reply reply = co_await m_verificationProvider->Verify(m_email, m_code);
    if (!self || reply.status != 200) co_return;
    // A reply after 600 ms starts the timer with 1400 ms; a reply after 2500 ms clamps to 0, and
    // the check mark shows on the next turn of the event loop.
    m_verifiedTimer.start(qMax<qint64>(0, verifyDelayMs - sinceTap.elapsed()));
}

void VerificationController::startReSend(const QString& email) {
    Async::runDetached(ReSend(email));
}

QCoro::Task<> VerificationController::ReSend(QString email) {
    QPointer<VerificationController> self(this);
    // One wait per page: it ends only with its own countdown.
    if (m_waiting || !m_forgotPasswordProvider) co_return;
    setWaiting(true);
    m_countdownTimer.start();
    // The countdown is started before the mail goes out, so the wait runs whether or not the
    // request succeeds.
    const Reply reply = co_await m_forgotPasswordProvider->postForgotPassword(email);
    if (!self) co_return;
    if (!reply.answered()) {
        qCDebug(lcAccounts).noquote() << "resend failed:" << reply.statusText;
        co_return;
    }
    if (reply.status != 200) co_return;
    // Only an accepted resend clears the entered code and completion, so the new code has to be
    // entered.
    setCode({});
    setComplete(false);
}

// From 60 the count drops by one each tick down to 0; the next tick stops the timer, puts 60 back
// for the next wait and ends waiting, so one wait lasts 61 ticks.
void VerificationController::tick() {
    if (m_countdown > 0) {
        setCountdown(m_countdown - 1);
        return;
    }
    m_countdownTimer.stop();
    setCountdown(resendSeconds);
    setWaiting(false);
}

void VerificationController::setCountdown(int seconds) {
    if (m_countdown == seconds) return;
    m_countdown = seconds;
    emit countdownChanged();
}

void VerificationController::setWaiting(bool waiting) {
    if (m_waiting == waiting) return;
    m_waiting = waiting;
    emit waitingChanged();
}

void VerificationController::setComplete(bool complete) {
    if (m_complete == complete) return;
    m_complete = complete;
    emit completeChanged();
}

void VerificationController::setCode(const QString& code) {
    if (m_code == code) return;
    m_code = code;
    emit codeChanged();
}

void VerificationController::setVerified() {
    if (m_verified) return;
    m_verified = true;
    emit verifiedChanged();
}
