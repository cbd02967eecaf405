#include "Core/Download/Watch/TaskWatcher.h"

#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Download/Watch/TaskSnapshot.h"
#include "Core/Download/Watch/WatchedTask.h"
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
    if (!m_timer.isActive()) m_timer.start();
}

void TaskWatcher::unfollow(WatchedTask* task) {
    m_followed.removeOne(task);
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
    if (m_inFlight) return;
    Async::runDetached(refresh());
}

QCoro::Task<> TaskWatcher::refresh() {
    std::shared_ptr<const TaskSnapshot> answer;
    try {
        answer = co_await snapshot();
    } catch (const std::exception& e) {
        // The next tick tries again.
        qDebug().noquote() << "task list failed:" << QString::fromUtf8(e.what());
        co_return;
    }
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
    if (!m_inFlight) {
        auto promise = std::make_shared<QPromise<Answer>>();
        m_current = promise->future();
        promise->start();
        Async::runDetached(runQuery(promise));
    }
    QFuture<Answer> answer = m_current;
    co_return co_await answer;
}

QCoro::Task<> TaskWatcher::runQuery(std::shared_ptr<QPromise<Answer>> promise) {
    m_inFlight = true;
    ++m_queries;
    Parsed parsed;
    try {
        const QByteArray body = co_await api::getTasksReply();
        QFuture<Parsed> reading = QtConcurrent::run(parse, body);
        parsed = co_await reading;
    } catch (...) {
        parsed.error = std::current_exception();
    }
    m_inFlight = false;
    if (parsed.error)
        promise->setException(parsed.error);
    else
        promise->addResult(parsed.snapshot);
    promise->finish();
    emit queryFinished();
}
