#pragma once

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
// timer stands still.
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

    // The answer of the query in flight, else of a new one. Throws what the query threw.
    QCoro::Task<std::shared_ptr<const TaskSnapshot>> snapshot();

    // List queries sent so far.
    qint64 queriesSent() const { return m_queries; }
    bool queryInFlight() const { return m_inFlight; }

signals:
    void queryFinished();
    // After a tick's answer has reached every followed task.
    void refreshed();

private:
    void tick();
    using Answer = std::shared_ptr<const TaskSnapshot>;
    QCoro::Task<> refresh();
    QCoro::Task<> runQuery(std::shared_ptr<QPromise<Answer>> promise);

    QTimer m_timer;
    QList<WatchedTask*> m_followed;
    bool m_inFlight = false;
    qint64 m_queries = 0;
    // Every caller waiting for the query in flight shares its answer.
    QFuture<Answer> m_current;
};
