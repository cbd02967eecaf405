#pragma once

#include <QTimer>

class QNetworkReply;

// A time limit on one network reply: when it runs out, the reply is aborted and the limit
// remembers that it did. Single-shot; the owner decides which reply events start it again.
class ReplyDeadline : public QTimer {
public:
    explicit ReplyDeadline(QNetworkReply* reply);

    bool timedOut() const { return m_timedOut; }

private:
    bool m_timedOut = false;
};
