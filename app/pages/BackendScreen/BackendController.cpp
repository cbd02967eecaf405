/*
 * Runs the administrator page. Each button handler launches a detached coroutine. The coroutine
 * calls BackendProvider, and a BackendError it throws is shown through Envelope::notify. The two
 * destructive actions, deleting the account and clearing the local task database, first await a
 * QML confirmation dialog. They go on only on a true answer with the page still alive. onInit
 * loads the server list that the server data-time page copies when it starts.
 */
#include "pages/BackendScreen/BackendController.h"

#include "Core/Authentication/authentication.h"
#include "Core/Backend/BackendError.h"
#include "Core/Backend/Envelope.h"
#include "Core/Backend/JsonInteger.h"
#include "Core/Download/DownloadManager.h"
#include "Core/Locale/Messages.h"
#include "pages/BackendScreen/BackendProvider.h"
#include "toolkit/Async.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"

#include <QJsonObject>

namespace {
const QString confirmDialog = QStringLiteral("pages/BackendScreen/BackendConfirmDialog.qml");
const QString addOption = QStringLiteral("add");
const QString deleteOption = QStringLiteral("delete");
const QString deleteUserTitle = QStringLiteral("删除当前用户");
const QString deleteUserQuestion =
    QStringLiteral("当前登录的账号将被永久删除，无法恢复。确定删除吗？");
const QString clearDbTitle = QStringLiteral("清空本地下载DB");
const QString clearDbQuestion =
    QStringLiteral("所有下载任务记录将从本地数据库中删除，无法恢复。确定清空吗？");
const QString clearDbFailed = QStringLiteral("清空本地下载DB失败: ");
const QString errorTitle = QStringLiteral("错误");
const QString titleKey = QStringLiteral("title");
const QString messageKey = QStringLiteral("message");
const QString syncRoute = QStringLiteral("/syncLocalData");
const QString statisticsRoute = QStringLiteral("/activeStatistics");
const QString searchRoute = QStringLiteral("/search");
// These are the routes below which a back press from this page turns into a replace with the
// search page.
const QStringList mainRoutes{QStringLiteral("/search"), QStringLiteral("/download"),
                             QStringLiteral("/profile"), QStringLiteral("/backend")};

// Builds the argument map the confirmation dialog reads its title and message from.
QVariantMap question(const QString& title, const QString& message) {
    return {{titleKey, title}, {messageKey, message}};
}
}  // namespace

BackendController::BackendController(BackendProvider* provider) : m_provider(provider) {}

void BackendController::onInit() {
    m_servers.load();
}

// Example: with the stack "/search", "/backend", the entry below the top is "/search". The top is
// replaced by "/search" and the press is consumed. With one page on the stack, or another route
// below, the default back runs.
bool BackendController::onBackRequested() {
    const QStringList stack = Router::instance().stackNames();
    if (stack.size() < 2 || !mainRoutes.contains(stack.at(stack.size() - 2))) return false;
    Router::instance().replace(searchRoute);
    return true;
}

void BackendController::setMailboxName(const QString& name) {
    // Emits only on a real change so that two-way bindings from QML do not loop.
    if (m_mailboxName == name) return;
    m_mailboxName = name;
    emit mailboxNameChanged();
}

void BackendController::setPassword(const QString& password) {
    if (m_password == password) return;
    m_password = password;
    emit passwordChanged();
}

std::optional<double> BackendController::daysFromHours(const QString& text) {
    bool ok = false;
    const qint64 hours = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    // Rounds through text to one decimal. Example: "37" gives 37/24 = 1.5416…, formatted as "1.5".
    // "-12" gives -0.5.
    return QString::number(double(hours) / 24.0, 'f', 1).toDouble();
}

void BackendController::addEmail() {
    Async::runDetached(operateMail(addOption, m_mailboxName, m_password));
}

void BackendController::deleteEmail() {
    // An empty password is sent, which also keeps the provider's insecure-connection refusal out
    // of play.
    Async::runDetached(operateMail(deleteOption, m_mailboxName, QString()));
}

void BackendController::submitHours(const QString& text) {
    Async::runDetached(getRecentRegistedUserCount(text));
}

void BackendController::deleteCurrentUser() {
    Async::runDetached(deleteCurrentUserTask());
}

void BackendController::clearLocalDownloadDB() {
    Async::runDetached(clearLocalDownloadDBTask());
}

void BackendController::openSyncLocalData() const {
    Router::instance().push(syncRoute);
}

void BackendController::openActiveStatistics() const {
    Router::instance().push(statisticsRoute);
}

void BackendController::goBack() const {
    Router::instance().backWithResult({});
}

QCoro::Task<> BackendController::operateMail(QString option, QString email, QString password) {
    try {
        // A refusal shows the service's message through the shared reply checks.
        co_await m_provider->operateMail(option, email, password);
    } catch (const BackendError& error) {
        Envelope::notify(error);
    }
}

QCoro::Task<> BackendController::getRecentRegistedUserCount(QString hoursText) {
    const std::optional<double> days = daysFromHours(hoursText);
    // Text that is not a whole number ends here without a request.
    if (!days) co_return;
    // The parsed hours are kept even when the request later fails.
    m_hours = hoursText.toLongLong();
    QPointer<BackendController> self(this);
    Reply reply;
    try {
        reply = co_await m_provider->getRecentRegistedUserCount(*days);
    } catch (const BackendError& error) {
        Envelope::notify(error);
        co_return;
    }
    if (!self || reply.status != 200) co_return;
    const QJsonValue count = reply.object()
                                 ->value(QLatin1String("data"))
                                 .toObject()
                                 .value(QLatin1String("recent_registed_users_count"));
    // A count that is not a JSON integer is reported as a server error. The shown value stays as
    // it was.
    if (!JsonInteger::is(count)) {
        Envelope::notify(BackendError::serverError());
        co_return;
    }
    // Emits only when the count differs from the one shown.
    if (m_recentRegistrations == count.toInteger()) co_return;
    m_recentRegistrations = count.toInteger();
    emit recentRegistrationsChanged();
}

QCoro::Task<> BackendController::deleteCurrentUserTask() {
    QPointer<BackendController> self(this);
    const QVariant confirmed = co_await confirm(deleteUserTitle, deleteUserQuestion);
    // A cancelled or dismissed dialog gives a value that is not true, and then nothing is sent.
    if (!confirmed.toBool() || !self) co_return;
    Reply reply;
    try {
        reply = co_await m_provider->deleteCurrentUser();
    } catch (const BackendError& error) {
        Envelope::notify(error);
        co_return;
    }
    // The account is gone whether or not the page still stands: sign out.
    if (reply.status == 200) Async::runDetached(authentication::SignOut());
}

QCoro::Task<> BackendController::clearLocalDownloadDBTask() {
    QPointer<BackendController> self(this);
    const QVariant confirmed = co_await confirm(clearDbTitle, clearDbQuestion);
    // The database is cleared only after a true answer, and only while the page still stands.
    if (!confirmed.toBool() || !self) co_return;
    try {
        co_await DownloadManager::instance().clearAllDataInDB();
    } catch (const std::exception& error) {
        Notifier::instance().show(Messages::translate(errorTitle),
                                  clearDbFailed + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<QVariant> BackendController::confirm(const QString& title, const QString& message) {
    // The dialog's answer is returned as the QVariant it produced.
    return Dialogs::instance().open(confirmDialog, question(title, message));
}
