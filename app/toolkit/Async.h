#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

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
