#include "Core/Authentication/authentication.h"

#include "Core/Log/LogManager.h"
#include "common/Event/EventManager.h"
#include "common/Event/Events.h"
#include "common/entity/JsonReadError.h"
#include "common/utils/storage.h"
#include "toolkit/Async.h"
#include "toolkit/Router.h"

#include <QJsonObject>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <utility>

#include <optional>

namespace {
const QString tokenKey = QStringLiteral("token");
const QString signInRoute = QStringLiteral("/signin");
bool signingOut = false;

std::optional<QJsonObject> storedRecord() {
    try {
        return StorageUtil::instance().GetJson();
    } catch (const JsonReadError&) {
        return std::nullopt;  // an unreadable record holds no usable token
    }
}
}  // namespace

bool authentication::IsAuthenticated() {
    const auto record = storedRecord();
    if (!record) return false;
    const QJsonValue token = record->value(tokenKey);
    return !(token.isString() && token.toString().isEmpty());
}

QCoro::Task<> authentication::DeleteAuthToken() {
    if (auto record = storedRecord()) {
        record->insert(tokenKey, QString());
        // A token left in the file signs the user in again at the next start.
        bool written = co_await StorageUtil::instance().SetJson(*record);
        if (!written) written = co_await StorageUtil::instance().SetJson(*record);
        if (!written)
            LogManager::logger().e(QStringLiteral("sign-out: the stored token was not removed"));
    }
    EventManager::instance().fire<LogOutEvent>();
}

QCoro::Task<> authentication::GotoSignInPage() {
    Router::instance().replaceAll(signInRoute);
    co_return;
}

QCoro::Task<> authentication::SignOut() {
    if (signingOut) co_return;  // the sign-out under way ends in the same state
    signingOut = true;
    try {
        co_await DeleteAuthToken();
        // One turn of the event loop, so the other refusals of the same burst join this one.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await GotoSignInPage();
    } catch (...) {
        signingOut = false;
        throw;
    }
    signingOut = false;
}

void authentication::listenForSignOutRequests() {
    static bool listening = false;
    if (std::exchange(listening, true)) return;
    EventManager::instance().on<SignOutRequestedEvent>(nullptr,
                                                       [] { Async::runDetached(SignOut()); });
}
