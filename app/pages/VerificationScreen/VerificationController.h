#pragma once

#include "toolkit/Controller.h"

#include <QtQml/qqmlregistration.h>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

class ForgotPasswordProvider;
class VerificationProvider;

// The verification page: the six-digit code from the mail, and another mail on request once a
// minute.
class VerificationController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(bool verified READ verified NOTIFY verifiedChanged)
    Q_PROPERTY(QString code READ code NOTIFY codeChanged)
    Q_PROPERTY(QString email READ email CONSTANT)
    Q_PROPERTY(bool waiting READ waiting NOTIFY waitingChanged)
    Q_PROPERTY(bool complete READ complete NOTIFY completeChanged)
public:
    static constexpr int resendSeconds = 60;
    // The check mark shows no sooner than this after the tap.
    static constexpr int verifyDelayMs = 2000;

    VerificationController(ForgotPasswordProvider* forgotPasswordProvider,
                           VerificationProvider* verificationProvider, QString email);

    int countdown() const { return m_countdown; }
    bool verified() const { return m_verified; }
    QString code() const { return m_code; }
    QString email() const { return m_email; }
    bool waiting() const { return m_waiting; }
    bool complete() const { return m_complete; }

    // The code entry: all cells filled with `code`; editing, or no longer.
    Q_INVOKABLE void onCompleted(const QString& code);
    Q_INVOKABLE void onEditing(bool editing);

    // The verify button: checks the code with the service; the check mark shows only when the
    // service accepts it.
    Q_INVOKABLE void startVerify();
    QCoro::Task<> Verify();

    // The resend button: mails another code unless the wait of the last one still runs.
    Q_INVOKABLE void startReSend(const QString& email);
    QCoro::Task<> ReSend(QString email);

signals:
    void countdownChanged();
    void verifiedChanged();
    void codeChanged();
    void waitingChanged();
    void completeChanged();

private:
    void tick();
    void setCountdown(int seconds);
    void setWaiting(bool waiting);
    void setComplete(bool complete);
    void setCode(const QString& code);
    void setVerified();

    QPointer<ForgotPasswordProvider> m_forgotPasswordProvider;
    QPointer<VerificationProvider> m_verificationProvider;
    int m_countdown = resendSeconds;
    bool m_verified = false;
    QString m_code;
    QString m_email;
    bool m_waiting = false;
    bool m_complete = false;
    // Children of this controller: they stop with the page.
    QTimer m_countdownTimer{this};
    QTimer m_verifiedTimer{this};
};
