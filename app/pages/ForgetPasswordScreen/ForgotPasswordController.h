#pragma once

#include "toolkit/Controller.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

class ForgotPasswordProvider;

// The forgot-password page: first the e-mail address that gets a code, then the new password
// with that code.
class ForgotPasswordController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(QString email MEMBER m_email NOTIFY emailChanged)
    Q_PROPERTY(QString newPassword MEMBER m_newPassword NOTIFY newPasswordChanged)
    Q_PROPERTY(QString confirmPassword MEMBER m_confirmPassword NOTIFY confirmPasswordChanged)
    Q_PROPERTY(QString code MEMBER m_code NOTIFY codeChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool resetStage READ resetStage NOTIFY resetStageChanged)
    Q_PROPERTY(QString content READ getContent NOTIFY resetStageChanged)
public:
    // How long the page shows its spinner after the mail went out, before it moves on.
    static constexpr int settleMs = 500;

    explicit ForgotPasswordController(ForgotPasswordProvider* provider);

    bool loading() const { return m_loading; }
    bool resetStage() const { return m_resetStage; }
    // The submit button's label for the current stage.
    QString getContent() const;

    // The submit button: sends the mail, or the new password in the reset stage. A tap while a
    // request runs does nothing.
    Q_INVOKABLE void submit();

    QCoro::Task<> sendEmail();
    QCoro::Task<> resetPassword();

signals:
    void emailChanged();
    void newPasswordChanged();
    void confirmPasswordChanged();
    void codeChanged();
    void loadingChanged();
    void resetStageChanged();

private:
    void setLoading(bool loading);
    void enterResetStage();

    QPointer<ForgotPasswordProvider> m_provider;
    QString m_email;
    QString m_newPassword;
    QString m_confirmPassword;
    QString m_code;
    bool m_loading = false;
    bool m_resetStage = false;
};
