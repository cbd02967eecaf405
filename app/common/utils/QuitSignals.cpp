/*
 * Turns SIGTERM and SIGINT into a call of AppExit::quit() on the event loop's thread through a
 * socket pair. The handler writes one byte to one end, and a QSocketNotifier on the other end
 * wakes the loop, which then starts the quit path.
 */
#include "common/utils/QuitSignals.h"

#include "Core/Log/LogAreas.h"
#include "common/utils/AppExit.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace {
// The handler may only write: the byte wakes the event loop, which runs the quit path.
int wakeFds[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    // write() is async-signal-safe. Its result is ignored because the handler can do nothing about
    // a failure.
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[0], &byte, 1);
}
}  // namespace

void QuitSignals::install() {
    // A second install() finds the pair already open and returns.
    if (wakeFds[0] >= 0) return;
    // SOCK_CLOEXEC keeps the pair out of child processes.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeFds) != 0) {
        qCWarning(lcApp, "no quit path for signals: socketpair failed");
        return;
    }
    auto* notifier =
        new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        // Each wake drains one byte; a repeated signal calls quit() again, which AppExit ignores
        // once quitting.
        [[maybe_unused]] const ssize_t read = ::read(wakeFds[1], &byte, 1);
        AppExit::instance().quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupts instead of letting them fail with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT}) ::sigaction(signal, &action, nullptr);
}
