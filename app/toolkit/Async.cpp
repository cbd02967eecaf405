/*
 * Holds one process-wide handler for errors that escape detached tasks. reportUncaught turns the
 * exception into text and passes it to that handler, or logs it when none is set.
 */
#include "toolkit/Async.h"

#include "toolkit/ToolkitLog.h"

#include <QDebug>

namespace {
Async::UncaughtHandler& handler() {
    static Async::UncaughtHandler h;
    return h;
}
}  // namespace

void Async::setUncaughtHandler(UncaughtHandler h) {
    handler() = std::move(h);
}

void Async::reportUncaught(std::exception_ptr error) {
    QString what = QStringLiteral("unknown exception");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = QString::fromUtf8(e.what());
    } catch (...) {
    }
    if (handler())
        handler()(what);
    else
        qCCritical(lcToolkit).noquote() << "uncaught:" << what;
}
