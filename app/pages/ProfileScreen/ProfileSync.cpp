/*
 * Sends the settings through one detached loop at a time. sync() numbers each call, starts run()
 * when it is idle, and waits on roundEnded until a round covering its number has ended. run()
 * folds every call made meanwhile into a single request.
 */
#include "pages/ProfileScreen/ProfileSync.h"

#include "Core/Log/LogAreas.h"
#include "pages/ProfileScreen/ProfileProvider.h"
#include "toolkit/Async.h"

#include <QDebug>

#include <QCoro/QCoroSignal>

ProfileSync& ProfileSync::instance() {
    static ProfileSync* sync = new ProfileSync;
    return *sync;
}

QCoro::Task<> ProfileSync::sync(ProfileProvider* provider) {
    // A null provider keeps the earlier one; QPointer turns null when that provider is destroyed,
    // and then run() makes a provider of its own.
    if (provider) m_provider = provider;
    // Example: call A gets 1 and starts run(); calls B, C and D, made while it is out, get 2, 3
    // and 4. Round 1 wakes A, then one request carries 4 and wakes the other three.
    const quint64 wanted = ++m_requested;
    if (!m_running) Async::runDetached(run());
    while (m_answered < wanted) co_await qCoro(this, &ProfileSync::roundEnded);
}

QCoro::Task<> ProfileSync::run() {
    m_running = true;
    while (m_sent < m_requested) {
        m_sent = m_requested;
        // The page that asked may be gone; the settings still go out.
        if (!m_provider && !m_ownProvider) m_ownProvider = new ProfileProvider(this);
        ProfileProvider* provider = m_provider ? m_provider.data() : m_ownProvider;
        try {
            co_await provider->SyncProfile();
        } catch (const std::exception& error) {
            qCDebug(lcAccounts) << "profile sync:" << error.what();
        }
        // Set even when the request threw, because the error was only logged; otherwise the
        // waiters would never resume.
        m_answered = m_sent;
        emit roundEnded(m_answered);
    }
    m_running = false;
}
