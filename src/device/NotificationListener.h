#pragma once

#include "device/AppState.h"
#include "device/DeviceEvents.h"
#include "device/HidInterface.h"
#include "device/StopSignal.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
#include <thread>

namespace keyvane::device {

// Usages the keyboard sends on its consumer-control interface.
inline constexpr std::uint16_t kNotifyLightingChanged = 0x0401;
inline constexpr std::uint16_t kNotifyProfileChanged = 0x0402;
inline constexpr std::uint16_t kNotifyStateCleared = 0x1810; // show the presence icon again
inline constexpr std::uint16_t kNotifyStateSet = 0x1811;     // show tray icon 142

// The notification listener thread: finds the keyboard whose command interface the program uses (the first one in
// enumeration order), opens every consumer-control interface of that same physical keyboard (sysfs parent or
// HID_PHYS; a keyboard may carry its notifications on any of them), blocks in one read per report on each and
// turns the usages above into window events. It never issues device commands. When the keyboard goes, it searches
// again every 1000 ms; it ends by itself only when an enumeration fails.
class NotificationListener {
public:
    static constexpr std::chrono::milliseconds kSearchPeriod{1000};

    NotificationListener(AppState& state, DeviceEvents& events);
    ~NotificationListener();
    NotificationListener(const NotificationListener&) = delete;
    NotificationListener& operator=(const NotificationListener&) = delete;

    void Start();
    // Asks the thread to end: wakes its pause and closes the interface, which ends a waiting read.
    void RequestStop();
    void Stop();
    bool IsRunning() const;

    // Unpacks an input report read on `hid` and returns the first usage of its first input item; 0 when it
    // carries none, and also when the report's id belongs to no input item (such a report is not acted on).
    static std::uint16_t UsageOfReport(HidInterface& hid, const std::uint8_t* report, std::size_t length);

private:
    void run();
    // False when the enumeration failed.
    bool listen();
    void act(std::uint16_t usage);

    AppState& m_state;
    DeviceEvents& m_events;

    // The interfaces being listened to, one reading thread each. The lock is held while they are opened or
    // closed, not while a read waits, so that a stop request closes them and so ends every read.
    std::mutex m_hidLock;
    std::vector<std::unique_ptr<HidInterface>> m_hids;

    mutable std::mutex m_threadLock;
    std::thread m_thread;
    bool m_running = false;
    StopSignal m_stop;
};

} // namespace keyvane::device
