#pragma once

#include "Core/Download/LibDlengine/api/model/Status.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <QPromise>

#include <memory>

class TaskSnapshot;
class WatchedTask;

// The one-second refresh of every followed task. A tick sends one engine list query for all of
// them and hands each the same answer, read off the UI thread; while a query is in flight a
// tick sends nothing, so a stalled engine builds no backlog; while nothing is followed the
// timer stands still. While every followed task holds an engine task the query asks only for
// the active ones (a store of finished and paused tasks is not read every second); a followed
// task that list does not name has left them, and the whole list of that tick says how.
class TaskWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int periodMs = 1000;

    explicit TaskWatcher(QObject* parent = nullptr);

    void follow(WatchedTask* task);
    void unfollow(WatchedTask* task);
    void unfollowAll();
    bool isFollowed(const WatchedTask* task) const;
    qsizetype followedCount() const { return m_followed.size(); }

    // The whole list: the answer of such a query in flight, else of a new one. Throws what the
    // query threw.
    QCoro::Task<std::shared_ptr<const TaskSnapshot>> snapshot();

    // List queries sent so far.
    qint64 queriesSent() const { return m_queries; }

signals:
    void queryFinished();
    // After a tick's answer has reached every followed task.
    void refreshed();

private:
    void tick();
    using Answer = std::shared_ptr<const TaskSnapshot>;
    QCoro::Task<> refresh();
    QCoro::Task<Answer> tickAnswer();
    // Whether a list of the active tasks names every followed task that holds an engine task,
    // and whether every followed task holds one.
    bool namesEveryFollowed(const TaskSnapshot& answer) const;
    bool everyFollowedHoldsATask() const;
    QCoro::Task<Answer> query(QList<api::Status> statuses);
    QCoro::Task<> runWholeQuery(std::shared_ptr<QPromise<Answer>> promise);

    QTimer m_timer;
    QList<WatchedTask*> m_followed;
    int m_inFlight = 0;
    bool m_refreshing = false;
    qint64 m_queries = 0;
    // Every caller waiting for the whole list in flight shares its answer.
    bool m_wholeInFlight = false;
    QFuture<Answer> m_current;
};
