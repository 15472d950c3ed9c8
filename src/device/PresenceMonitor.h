#pragma once

#include "device/AppState.h"
#include "device/DeviceChannel.h"
#include "device/DeviceEvents.h"
#include "device/StopSignal.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace keyvane::i18n {
class Prompts;
}

namespace keyvane::device {

// The presence monitor thread: finds the keyboard's command interface and keeps it open on the device channel,
// notices its removal, and hands every change of presence to the connection handler (ReportConnection), which
// loads what the program needs from a newly connected keyboard and tells the window.
//
// While no keyboard is connected it enumerates every 1000 ms; while one is connected it checks every 100 ms
// that the node is still the same device, so a removal is reported within about 100 ms. The thread ends by
// itself only when an enumeration fails.
class PresenceMonitor {
public:
    static constexpr std::chrono::milliseconds kConnectedPeriod{100};
    static constexpr std::chrono::milliseconds kSearchPeriod{1000};
    static constexpr std::chrono::milliseconds kStartDecidedPause{10};

    // `prompts` shows MAIN_DEFAULT_MATRIX_PROMPT on the monitor thread and must return once the user has seen it.
    PresenceMonitor(DeviceChannel& channel, AppState& state, DeviceEvents& events, i18n::Prompts& prompts);
    ~PresenceMonitor();
    PresenceMonitor(const PresenceMonitor&) = delete;
    PresenceMonitor& operator=(const PresenceMonitor&) = delete;

    // Starts the thread (nothing when it runs already).
    void Start();
    // Asks the thread to end and wakes its pause; returns at once.
    void RequestStop();
    // RequestStop, then waits for the thread. A connection being reported is finished first, including the
    // sent events it waits for, so the window must go on handling those while it waits here.
    void Stop();
    // True from Start until the thread has ended (by Stop, or by a failed enumeration).
    bool IsRunning() const;

private:
    void run();
    // Both return false when the enumeration failed.
    bool startupProbe();
    bool scanForKeyboard();
    void ReportConnection(bool connected);

    DeviceChannel& m_channel;
    AppState& m_state;
    DeviceEvents& m_events;
    i18n::Prompts& m_prompts;

    mutable std::mutex m_threadLock;
    std::thread m_thread;
    bool m_running = false;
    StopSignal m_stop;
};

} // namespace keyvane::device
