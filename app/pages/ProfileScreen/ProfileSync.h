#pragma once

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

class ProfileProvider;

// Sends the user's settings to the service one request at a time. A change made while a
// request is out is sent once that one has ended, with the settings as they are then, so the
// service always ends up with the last value even when an earlier answer is slow.
class ProfileSync : public QObject {
    Q_OBJECT
public:
    static ProfileSync& instance();

    // Completes once the settings as they are now have been answered (or refused).
    QCoro::Task<> sync(ProfileProvider* provider);

signals:
    void roundEnded(quint64 round);

private:
    ProfileSync() = default;
    QCoro::Task<> run();

    QPointer<ProfileProvider> m_provider;
    ProfileProvider* m_ownProvider = nullptr;
    bool m_running = false;
    quint64 m_requested = 0;  // the newest change asked to be sent
    quint64 m_sent = 0;       // the newest change the running request carries
    quint64 m_answered = 0;
};
