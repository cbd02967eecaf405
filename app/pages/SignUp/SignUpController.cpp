/*
 * Asks SignUpProvider for a new login key once the page is ready and shows it while loading is
 * raised for the wait. The key can be copied to the clipboard, or handed back as this page's
 * result to the sign-in page that pushed it, which then signs in with it.
 */
#include "pages/SignUp/SignUpController.h"

#include "common/utils/Secrets.h"
#include "pages/SignUp/SignUpProvider.h"
#include "toolkit/Async.h"
#include "toolkit/Router.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>

namespace {
// Reads "data"."secret_32"; a body that is not an object, or that lacks either member, gives an
// empty key.
QString issuedKey(const Reply& reply) {
    const auto body = reply.object();
    if (!body) return {};
    return body->value(QLatin1String("data"))
        .toObject()
        .value(QLatin1String("secret_32"))
        .toString();
}
}  // namespace

SignUpController::SignUpController(SignUpProvider* provider) : m_provider(provider) {}

void SignUpController::onReady() {
    Async::runDetached(loadKey());
}

void SignUpController::setLoading(bool loading) {
    if (m_loading == loading) return;
    m_loading = loading;
    emit loadingChanged();
}

QCoro::Task<> SignUpController::loadKey() {
    QPointer<SignUpController> self(this);
    setLoading(true);
    const Reply reply = co_await m_provider->getLoginKey();
    // If the page went away during the wait, there is nothing left to update.
    if (!self) co_return;
    setLoading(false);
    // Taken whatever the status: a refusal has shown its notice already.
    m_key = issuedKey(reply);
    Secrets::add(m_key);
    emit keyChanged();
}

void SignUpController::copyKey() const {
    QGuiApplication::clipboard()->setText(m_key);
}

void SignUpController::signInWithKey() const {
    Router::instance().backWithResult(m_key);
}

void SignUpController::openSignIn() const {
    Router::instance().push(QStringLiteral("/signin"));
}
