/*
 * Loads the activity statistics from the backend into the controller's properties. Each fetch gets
 * a generation number, and only the latest fetch may change what is shown. A reply is fully parsed
 * before any figure is assigned, so a malformed reply leaves the old figures and sets the error
 * instead.
 */
#include "pages/ActiveStatisticsScreen/ActiveStatisticsController.h"

#include "Core/Backend/BackendError.h"
#include "Core/Backend/BackendManager.h"
#include "Core/Backend/JsonInteger.h"
#include "toolkit/Async.h"
#include "toolkit/Router.h"

#include <QJsonObject>
#include <QPointer>

void ActiveStatisticsController::onInit() {
    refresh();
}

void ActiveStatisticsController::refresh() {
    Async::runDetached(fetchStatistics());
}

void ActiveStatisticsController::goBack() const {
    Router::instance().back();
}

QCoro::Task<> ActiveStatisticsController::fetchStatistics() {
    // Lets the code check whether the controller was destroyed while the request was awaited.
    QPointer<ActiveStatisticsController> self(this);
    // Example: refresh twice, so fetch 1 and fetch 2 run. When fetch 1 answers, m_fetch is 2, so
    // its result is dropped.
    const quint64 fetch = ++m_fetch;
    setLoading(true);
    QString failure;
    try {
        const QJsonObject data = co_await BackendManager::instance().getActiveStatistics();
        // The short-circuit checks `self` before reading m_fetch from a controller that may be
        // gone.
        if (!self || fetch != m_fetch) co_return;
        // Read everything before showing anything: one reply's figures never mix with another's.
        const qint64 users = JsonInteger::require(data.value(QLatin1String("user_count")));
        const auto yesterday = DailyStatistics::read(data.value(QLatin1String("yesterday")));
        const auto today = DailyStatistics::read(data.value(QLatin1String("today")));
        const auto last7Days = DailyStatistics::read(data.value(QLatin1String("last_7_days")));
        const auto thisMonth = DailyStatistics::read(data.value(QLatin1String("this_month")));
        m_userCount = users;
        m_yesterday.set(yesterday);
        m_today.set(today);
        m_last7Days.set(last7Days);
        m_thisMonth.set(thisMonth);
        m_loaded = true;
        emit figuresChanged();
    } catch (const BackendError& error) {
        // Covers both a failed request and a reply whose fields fail JsonInteger::require or
        // DailyStatistics::read.
        failure = error.message();
    }
    // A superseded fetch leaves the loading flag and the error to the newer one.
    if (!self || fetch != m_fetch) co_return;
    // After a success `failure` is still empty, so this clears any earlier error.
    setError(failure);
    setLoading(false);
}

void ActiveStatisticsController::setLoading(bool loading) {
    if (m_loading == loading) return;
    m_loading = loading;
    emit loadingChanged();
}

void ActiveStatisticsController::setError(const QString& error) {
    if (m_error == error) return;
    m_error = error;
    emit errorChanged();
}
