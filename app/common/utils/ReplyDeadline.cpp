#include "common/utils/ReplyDeadline.h"

#include <QNetworkReply>

ReplyDeadline::ReplyDeadline(QNetworkReply* reply) {
    setSingleShot(true);
    // The abort is queued: the reply must never finish inside the timer's own signal, since
    // whoever awaits it may end there and take this timer with it.
    connect(this, &QTimer::timeout, reply, [this, reply] {
        m_timedOut = true;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
}
