#pragma once

#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

class QQuickWindow;
namespace api {
struct Task;
}

// Shared set-up of the app's test executables.
namespace TestApp {

// Moves the per-user preferences into `dir` and opens them through StorageUtil.
void usePreferences(const QTemporaryDir& dir);

// The start of a test against the service: fresh preferences in `dir`, no sign-in record, the
// service at `apiUrl`, only the not-found page on the stack and no notification pending.
void startClean(std::optional<QTemporaryDir>& dir, const QString& apiUrl);

// drainNotifications(), the messages only.
QStringList drainMessages(QSignalSpy& shown);

// Ends what the task manager's tasks still wait for (metadata fetches, their pauses between
// attempts, engine requests), so that no coroutine is left suspended when the process ends.
void endTaskWork(int timeoutMs = 20000);

// The engine's task list, asked and read as the task refresh does; throws as that does.
QList<api::Task> engineTasks();

// The real root window with its page stack, shown off-screen.
struct Root {
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
};
Root loadRoot();

// Runs a task to its end in a nested event loop and hands back its result or rethrows its
// error. (QCoro::waitFor never returns when the task throws.)
template <class T>
T await(QCoro::Task<T> task) {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto runner = run();
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Every notification that the spy on Notifier::shown saw, as "title|message", after showing
// what was still queued; spy and queue are emptied.
QStringList drainNotifications(QSignalSpy& shown);

// The QML item currently on top of the root's page stack.
QObject* currentPage(const Root& root);

}  // namespace TestApp
