/*
 * Shows the update confirmation page without waiting for it, and runs `confirm` only when the
 * dialog's result converts to true.
 */
#include "common/utils/Update.h"

#include "toolkit/Async.h"
#include "toolkit/Dialogs.h"

#include <QString>

namespace {
QCoro::Task<> ask(QString page, std::function<void()> confirm) {
    const QVariant answer = co_await Dialogs::instance().open(page);
    if (answer.toBool()) confirm();
}
}  // namespace

void AppUpdateUtil::appUpdateConformDialog(std::function<void()> confirm) {
    Async::runDetached(
        ask(QStringLiteral("common/utils/UpdateConfirmDialog.qml"), std::move(confirm)));
}
