#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace keyvane::app {

// A worker thread for the keyboard work the window asks for, so that a keyboard that answers slowly or not at
// all never freezes the window. Jobs run one at a time in the order posted; a job that has results for the
// window hands them back with a queued call. Stop() drops the jobs not yet started and waits for the running one
// (close the command interface first, so that a job waiting for an answer returns at once).
class DeviceJobs {
public:
    DeviceJobs();
    ~DeviceJobs();
    DeviceJobs(const DeviceJobs&) = delete;
    DeviceJobs& operator=(const DeviceJobs&) = delete;

    // Ignored after Stop().
    void Post(std::function<void()> job);
    void Stop();
    // True while a job runs or waits (tests).
    bool Busy();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
    bool m_stopped = false;
    std::thread m_thread;
};

} // namespace keyvane::app
