/*
 * Runs jobs on a single worker thread that drains a mutex-guarded queue; the destructor sets a
 * stop flag and joins.
 */
#include "Core/Download/Database/DatabaseThread.h"

// m_thread is declared last, so the queue and lock exist before the loop starts.
DatabaseThread::DatabaseThread() : m_thread([this] { loop(); }) {}

DatabaseThread::~DatabaseThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void DatabaseThread::post(Job job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void DatabaseThread::loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Only an empty queue ends the loop, so stopping still runs every queued job.
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}
