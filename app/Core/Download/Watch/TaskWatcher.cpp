/*
 * Polls the engine's task list on a timer while any WatchedTask is followed, and applies each
 * answer to every followed task. tick starts at most one refresh at a time. tickAnswer asks first
 * for active tasks only, and falls back to the whole list when a followed task still lacks its
 * engine task or is missing from the answer. Concurrent whole-list requests share one query
 * through m_current. query fetches the reply, parses it on the thread pool, and keeps m_inFlight
 * counted around the work.
 */
#include "Core/Download/Watch/TaskWatcher.h"

#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Download/Watch/TaskSnapshot.h"
#include "Core/Download/Watch/WatchedTask.h"
#include "Core/Log/LogAreas.h"
#include "toolkit/Async.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace {
struct Parsed {
    std::shared_ptr<const TaskSnapshot> snapshot;
    std::exception_ptr error;
};

// Any exception is captured here and carried back as an exception_ptr, so nothing escapes on the
// pool thread.
Parsed parse(const QByteArray& body) {
    Parsed parsed;
    try {
        parsed.snapshot = std::make_shared<const TaskSnapshot>(api::readTaskList(body));
    } catch (...) {
        parsed.error = std::current_exception();
    }
    return parsed;
}
}  // namespace

TaskWatcher::TaskWatcher(QObject* parent) : QObject(parent) {
    m_timer.setInterval(periodMs);
    connect(&m_timer, &QTimer::timeout, this, &TaskWatcher::tick);
}

void TaskWatcher::follow(WatchedTask* task) {
    if (!m_followed.contains(task)) m_followed.append(task);
    // The first follow starts the timer. Following a task twice adds it only once.
    if (!m_timer.isActive()) m_timer.start();
}

void TaskWatcher::unfollow(WatchedTask* task) {
    m_followed.removeOne(task);
    // The timer stops once the last followed task is removed.
    if (m_followed.isEmpty()) m_timer.stop();
}

bool TaskWatcher::isFollowed(const WatchedTask* task) const {
    return std::any_of(m_followed.cbegin(), m_followed.cend(),
                       [task](const WatchedTask* followed) { return followed == task; });
}

void TaskWatcher::unfollowAll() {
    m_followed.clear();
    m_timer.stop();
}

void TaskWatcher::tick() {
    if (m_followed.isEmpty()) {
        m_timer.stop();
        return;
    }
    // While any refresh or query is still running, ticks are dropped rather than queued.
    if (m_inFlight > 0 || m_refreshing) return;
    Async::runDetached(refresh());
}

bool TaskWatcher::everyFollowedHoldsATask() const {
    return std::all_of(m_followed.cbegin(), m_followed.cend(),
                       [](const WatchedTask* task) { return task->holdsEngineTask(); });
}

bool TaskWatcher::namesEveryFollowed(const TaskSnapshot& answer) const {
    return std::all_of(m_followed.cbegin(), m_followed.cend(), [&answer](const WatchedTask* task) {
        return answer.find(task->watchKey()) != nullptr;
    });
}

QCoro::Task<TaskWatcher::Answer> TaskWatcher::tickAnswer() {
    // A task still without its engine task may find it in any state: the whole list.
    if (!everyFollowedHoldsATask()) co_return co_await snapshot();
    Answer active = co_await query(api::activeStatuses());
    // An active-only answer is used only when it names every followed task. Otherwise a whole-list
    // query follows.
    if (namesEveryFollowed(*active)) co_return active;
    co_return co_await snapshot();
}

QCoro::Task<> TaskWatcher::refresh() {
    m_refreshing = true;
    std::shared_ptr<const TaskSnapshot> answer;
    try {
        answer = co_await tickAnswer();
    } catch (const std::exception& e) {
        // The next tick tries again.
        qCDebug(lcEngine).noquote() << "task list failed:" << QString::fromUtf8(e.what());
    }
    // Cleared on both success and failure, so the next tick can refresh again.
    m_refreshing = false;
    if (!answer) co_return;
    // A task is unfollowed before it is freed, and freed only from the event loop: the
    // followed pointers stay valid through this pass.
    const QList<WatchedTask*> followed = m_followed;
    for (WatchedTask* task : followed) {
        if (!isFollowed(task)) continue;
        task->applySnapshot(*answer);
        if (!task->wantsFollowing()) unfollow(task);
    }
    emit refreshed();
}

QCoro::Task<std::shared_ptr<const TaskSnapshot>> TaskWatcher::snapshot() {
    // While a whole query runs, later callers await its future instead of starting another query.
    if (!m_wholeInFlight) {
        auto promise = std::make_shared<QPromise<Answer>>();
        m_current = promise->future();
        promise->start();
        Async::runDetached(runWholeQuery(promise));
    }
    // The future is copied before awaiting, so a newer m_current cannot change what this caller
    // waits for.
    QFuture<Answer> answer = m_current;
    co_return co_await answer;
}

QCoro::Task<> TaskWatcher::runWholeQuery(std::shared_ptr<QPromise<Answer>> promise) {
    m_wholeInFlight = true;
    try {
        promise->addResult(co_await query({}));
    } catch (...) {
        promise->setException(std::current_exception());
    }
    // The flag is cleared before finish, so a caller arriving after this point starts a fresh
    // query.
    m_wholeInFlight = false;
    promise->finish();
}

QCoro::Task<TaskWatcher::Answer> TaskWatcher::query(QList<api::Status> statuses) {
    ++m_inFlight;
    ++m_queries;
    Parsed parsed;
    try {
        const QByteArray body = co_await api::getTasksReply(statuses);
        QFuture<Parsed> reading = QtConcurrent::run(parse, body);
        parsed = co_await reading;
    } catch (...) {
        parsed.error = std::current_exception();
    }
    // Decremented before the rethrow, so a failed query never leaves ticks blocked.
    --m_inFlight;
    emit queryFinished();
    if (parsed.error) std::rethrow_exception(parsed.error);
    co_return parsed.snapshot;
}
