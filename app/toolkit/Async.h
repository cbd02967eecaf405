#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

// Coroutines and g++ 12: a temporary of an expression that holds a co_await (a call's by-value
// argument, a braced list) may be destroyed twice. So every awaited call and what it is given
// is built in a named variable first, and only the variable is awaited:
//     auto creating = api::createTask(body);
//     const QString id = co_await std::move(creating);
// That is the only reason the code awaits named tasks and futures throughout.

// Tasks started "without waiting". Whatever escapes such a task goes to the uncaught-error
// handler (the crash-report client installs itself there), never into the event loop.
namespace Async {

using UncaughtHandler = std::function<void(const QString& what)>;
void setUncaughtHandler(UncaughtHandler handler);
void reportUncaught(std::exception_ptr error);

template <class T>
void runDetached(QCoro::Task<T> task) {
    [](QCoro::Task<T> inner) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            reportUncaught(std::current_exception());
        }
    }(std::move(task));
}

}  // namespace Async
