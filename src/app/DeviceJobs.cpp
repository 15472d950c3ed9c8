/*
 * Runs posted jobs one at a time on a single worker thread started in the constructor. Post queues
 * a job under the mutex and wakes the thread. Stop sets the flag, clears the queue and joins.
 */
#include "app/DeviceJobs.h"

#include <utility>

namespace keyvane::app {

DeviceJobs::DeviceJobs() : m_thread([this] { run(); }) {}

DeviceJobs::~DeviceJobs()
{
    Stop();
}

void DeviceJobs::Post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) {
            return;
        }
        m_jobs.push_back(std::move(job));
    }
    m_changed.notify_all();
}

void DeviceJobs::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_jobs.clear();
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool DeviceJobs::Busy()
{
    std::lock_guard lock(m_mutex);
    return m_running || !m_jobs.empty();
}

void DeviceJobs::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopped || !m_jobs.empty(); });
        // Stop is checked before the queue, so jobs still queued when Stop() runs never start.
        if (m_stopped) {
            return;
        }
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        // The lock is released while the job runs, so Post, Busy and Stop do not block behind a
        // slow job.
        lock.unlock();
        job();
        lock.lock();
        m_running = false;
    }
}

} // namespace keyvane::app
