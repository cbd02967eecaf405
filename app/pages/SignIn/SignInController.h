#pragma once

#include "common/utils/Reply.h"
#include "toolkit/Controller.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <optional>

class SignInProvider;

// The sign-in page: a 32-character login key becomes the stored sign-in record.
class SignInController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    static constexpr qsizetype keyLength = 32;

    SignInController(SignInProvider* provider, QVariant routeArguments);

    // Takes "redirect" from route arguments that are a map; every other entry is ignored.
    void onInit() override;

    QString key() const { return m_key; }
    void setKey(const QString& key);
    bool loading() const { return m_loading; }
    QString redirect() const { return m_redirect; }

    // The sign-in button: signs in with the key field's text.
    Q_INVOKABLE void handleSignIn();
    // Pushes "/signup" and signs in with the key it returns.
    Q_INVOKABLE void openSignUp();
    // Pushes "/scanQRCode" and signs in with the key it reads.
    Q_INVOKABLE void openScan();

    // One sign-in with a key; blanks around it are dropped. The key field is never cleared, so
    // nothing typed is lost when the sign-in fails.
    QCoro::Task<> SignIn(QString key);

signals:
    void keyChanged();
    void loadingChanged();

private:
    // Sends the key and stores the record; the reply, or none when the sign-in did not succeed.
    QCoro::Task<std::optional<Reply>> _signIn(QString key);
    // Signs in with the key that the page of `route` leaves with, if any.
    QCoro::Task<> signInWithResultOf(QString route);
    void setLoading(bool loading);

    QPointer<SignInProvider> m_provider;
    QVariant m_routeArguments;
    QString m_redirect;
    QString m_key;
    bool m_loading = false;
};
