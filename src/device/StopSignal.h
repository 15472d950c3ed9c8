#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace keyvane::device {

// The stop request of a worker thread: a flag plus a wake-up for the thread's pauses.
class StopSignal {
public:
    void Request()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
    }
    void Reset()
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
    }
    bool Requested() const
    {
        std::lock_guard lock(m_mutex);
        return m_stop;
    }
    // Pauses for `duration` or until a stop is requested; true when it was.
    bool SleepFor(std::chrono::milliseconds duration)
    {
        std::unique_lock lock(m_mutex);
        return m_wake.wait_for(lock, duration, [this] { return m_stop; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};

} // namespace keyvane::device
