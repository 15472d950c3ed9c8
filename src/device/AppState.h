#pragma once

#include "device/DeviceEvents.h"
#include "device/KeyboardDefaults.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace keyvane::device {

// Tray icon images.
inline constexpr int kTrayIconNoKeyboard = 128;
inline constexpr int kTrayIconConnected = 141;
inline constexpr int kTrayIconKeyboardState = 142; // while the keyboard reports state 0x1811

// The application state the device threads share with the window: the start-decided flag, the connection state
// last reported to the window, what the keyboard reported at connection and the tray icon. Every
// member is safe to use from any thread.
class AppState {
public:
    // Set once the decision whether to show the window by itself is taken (or at once by the /Start switch).
    bool StartDecided() const { return m_startDecided.load(); }
    void SetStartDecided() { m_startDecided.store(true); }

    // Set once the presence monitor's first scan after start has decided whether the keyboard is there (or the
    // monitor has ended without one): until then ReportedConnected() does not yet say whether it is absent.
    bool FirstScanDone() const { return m_firstScanDone.load(); }
    void SetFirstScanDone() { m_firstScanDone.store(true); }

    bool ReportedConnected() const { return m_reportedConnected.load(); }
    void SetReportedConnected(bool connected) { m_reportedConnected.store(connected); }

    // What the keyboard reported at the last connection; Apply and read-back read it here.
    KeyboardDefaults& Keyboard() { return m_keyboard; }
    const KeyboardDefaults& Keyboard() const { return m_keyboard; }

    // The tray icon: the last presence icon (128 or 141) and the icon shown. An icon is handed to `events`
    // only when it differs from the one shown.
    int PresenceIcon() const;
    int ShownIcon() const;
    // Records `iconId` as the presence icon and shows it.
    void SetPresenceIcon(int iconId, DeviceEvents& events);
    // Shows `iconId` without changing the presence icon.
    void ShowIcon(int iconId, DeviceEvents& events);
    // Shows the presence icon again.
    void ShowPresenceIcon(DeviceEvents& events);

private:
    void showLocked(int iconId, DeviceEvents& events);

    std::atomic<bool> m_startDecided{false};
    std::atomic<bool> m_reportedConnected{false};
    std::atomic<bool> m_firstScanDone{false};
    KeyboardDefaults m_keyboard;

    mutable std::mutex m_trayLock;
    int m_presenceIcon = kTrayIconNoKeyboard;
    int m_shownIcon = kTrayIconNoKeyboard;
};

} // namespace keyvane::device
