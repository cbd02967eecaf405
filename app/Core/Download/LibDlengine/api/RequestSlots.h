#pragma once

#include <coroutine>
#include <deque>

// A bound on the requests one client has in flight. A request past the bound waits here, in
// order, rather than in the network stack's own queue, so that its time limit starts only
// once it is handed over. Single-threaded (the thread of the client).
class RequestSlots {
public:
    explicit RequestSlots(int capacity) : m_capacity(capacity) {}

    struct Acquire {
        RequestSlots& owner;
        bool await_ready() const noexcept { return owner.tryTake(); }
        void await_suspend(std::coroutine_handle<> waiter) { owner.m_waiting.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    // Completes once a slot is this caller's; release() gives it back.
    Acquire acquire() { return Acquire{*this}; }
    void release();

    bool idle() const { return m_taken == 0 && m_waiting.empty(); }

private:
    bool tryTake();

    int m_capacity;
    int m_taken = 0;
    std::deque<std::coroutine_handle<>> m_waiting;
};
