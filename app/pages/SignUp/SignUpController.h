#pragma once

#include "toolkit/Controller.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

class SignUpProvider;

// The sign-up page: asks the service for a new login key as soon as the page is shown.
class SignUpController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(QString key READ key NOTIFY keyChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    explicit SignUpController(SignUpProvider* provider);

    void onReady() override;

    QString key() const { return m_key; }
    bool loading() const { return m_loading; }

    // Asks for a new key; the key stays empty when the reply carries none.
    QCoro::Task<> loadKey();
    // Puts the key on the clipboard.
    Q_INVOKABLE void copyKey() const;
    // Goes back with the key as this page's result: the sign-in page signs in with it.
    Q_INVOKABLE void signInWithKey() const;
    // Pushes a sign-in page of its own on top; the one below keeps waiting for this page.
    Q_INVOKABLE void openSignIn() const;

signals:
    void keyChanged();
    void loadingChanged();

private:
    void setLoading(bool loading);

    QPointer<SignUpProvider> m_provider;
    QString m_key;
    bool m_loading = false;
};
