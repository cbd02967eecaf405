#pragma once

#include <QString>

class TaskSnapshot;

// What the shared refresh needs of a task it follows; the task itself stays unknown to it.
class WatchedTask {
public:
    // One refresh from a shared list answer.
    virtual void applySnapshot(const TaskSnapshot& snapshot) = 0;
    // Whether the refresh still needs to follow the task.
    virtual bool wantsFollowing() const = 0;
    // The key its engine task goes by in a list answer (TaskSnapshot::keyOf).
    virtual QString watchKey() const = 0;
    // Whether it holds its engine task, which a list of the active tasks names while it works.
    virtual bool holdsEngineTask() const = 0;

protected:
    ~WatchedTask() = default;
};
