/*
 * Turns a login key into a stored sign-in record. The key comes from the key field, or as the
 * result of the sign-up or scan page pushed on top, and is checked here before SignInProvider
 * posts it. A successful reply becomes the signed-in user's profile and is saved; the router then
 * replaces every page with the redirect from the route arguments or with the search page. Each
 * coroutine holds a QPointer to the controller and checks it after a wait, because the page can be
 * gone by then.
 */
#include "pages/SignIn/SignInController.h"

#include "Core/Authentication/SignedInUser.h"
#include "Core/Locale/Messages.h"
#include "Core/Log/LogAreas.h"
#include "common/Event/EventManager.h"
#include "common/Event/Events.h"
#include "common/entity/JsonReadError.h"
#include "common/utils/Secrets.h"
#include "pages/SignIn/SignInProvider.h"
#include "toolkit/Async.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"

#include <QDebug>

namespace {
const QString searchRoute = QStringLiteral("/search");
const QString signUpRoute = QStringLiteral("/signup");
const QString scanRoute = QStringLiteral("/scanQRCode");

void notice(const QString& title, const QString& message) {
    Notifier::instance().show(Messages::translate(title), Messages::translate(message));
}

// Why a key cannot be sent; empty when it can.
QString keyProblem(const QString& key) {
    if (key.isEmpty()) return QStringLiteral("请输入登录密钥");
    // The length is checked after trimming, so 31 or 33 characters get the second notice and 32
    // characters with blanks around them pass.
    if (key.size() != SignInController::keyLength) return QStringLiteral("请输入正确的登录密钥");
    return {};
}

// A timed-out reply and one that never reached the server get different messages.
void noticeUnanswered(const Reply& reply) {
    notice(QStringLiteral("错误"),
           reply.timedOut() ? QStringLiteral("登录失败,响应超时")
                            : QStringLiteral("无法连接到服务器,请检查您的网络设置或稍后再试"));
}
}  // namespace

SignInController::SignInController(SignInProvider* provider, QVariant routeArguments)
    : m_provider(provider), m_routeArguments(std::move(routeArguments)) {}

void SignInController::onInit() {
    if (m_routeArguments.typeId() == QMetaType::QVariantMap)
        m_redirect = m_routeArguments.toMap().value(QStringLiteral("redirect")).toString();
}

void SignInController::setKey(const QString& key) {
    if (m_key == key) return;
    m_key = key;
    emit keyChanged();
}

void SignInController::setLoading(bool loading) {
    if (m_loading == loading) return;
    m_loading = loading;
    emit loadingChanged();
}

void SignInController::handleSignIn() {
    qCDebug(lcAccounts) << "Start Login...";
    Async::runDetached(SignIn(m_key));
}

void SignInController::openSignUp() {
    Async::runDetached(signInWithResultOf(signUpRoute));
}

void SignInController::openScan() {
    Async::runDetached(signInWithResultOf(scanRoute));
}

QCoro::Task<> SignInController::signInWithResultOf(QString route) {
    QPointer<SignInController> self(this);
    const QVariant result = co_await Router::instance().pushForResult(route);
    // Left by its back arrow, or this page is gone meanwhile: nothing to do.
    if (!self || result.toString().isEmpty()) co_return;
    co_await self->SignIn(result.toString());
}

QCoro::Task<> SignInController::SignIn(QString key) {
    QPointer<SignInController> self(this);
    key = key.trimmed();
    if (const QString problem = keyProblem(key); !problem.isEmpty()) {
        setLoading(false);
        notice(QString::fromUtf8("提示"), problem);
        co_return;
    }
    setLoading(true);
    try {
        // _signIn can throw after its own wait, so the page may already be gone when the catch
        // runs; that is why the catch blocks check self.
        const auto reply = co_await _signIn(key);
        if (!self) co_return;
        if (!reply) {
            setLoading(false);
            co_return;
        }
        if (!m_redirect.isEmpty()) {
            Router::instance().replaceAll(m_redirect);
            setLoading(false);
            co_return;
        }
        // With a redirect, the LogInEvent is never fired and the search page never opens.
        EventManager::instance().fire<LogInEvent>();
        Router::instance().replaceAll(searchRoute);  // this page is gone with it
    } catch (const JsonReadError& error) {
        qCDebug(lcAccounts) << "sign-in record unreadable:" << error.what();
        if (self) self->setLoading(false);
    } catch (...) {
        if (self) self->setLoading(false);
        throw;
    }
}

QCoro::Task<std::optional<Reply>> SignInController::_signIn(QString key) {
    Secrets::add(key);
    const Reply reply = co_await m_provider->signIn(key);
    // An unanswered reply gets a notice here; a refusal that was answered shows none from this
    // code.
    if (!reply.answered()) noticeUnanswered(reply);
    // Any status but 200, including none at all, ends with no value and leaves the stored record
    // as it was.
    if (reply.status != 200) co_return std::nullopt;
    const auto body = reply.object();
    if (!body) throw JsonReadError("sign-in reply: not an object");
    // The profile is set in memory first, then written with save.
    SignedInUser::profile() = SignInResultModel::fromJson(*body);
    SignedInUser::save(SignedInUser::profile());
    co_return reply;
}
