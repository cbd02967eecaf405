#include "Core/Download/LibDlengine/api/RequestSlots.h"

#include <QTimer>

bool RequestSlots::tryTake() {
    if (m_taken >= m_capacity || !m_waiting.empty()) return false;
    ++m_taken;
    return true;
}

void RequestSlots::release() {
    if (m_waiting.empty()) {
        --m_taken;
        return;
    }
    // The slot passes straight to the first waiter, resumed from the event loop: the releasing
    // request is still unwinding here.
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    QTimer::singleShot(0, [next] { next.resume(); });
}
