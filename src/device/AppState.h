#pragma once

#include "device/DeviceEvents.h"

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

inline constexpr std::size_t kDefaultKeyTableBytes = 512;
using DefaultKeyTable = std::array<std::uint8_t, kDefaultKeyTableBytes>;

// The application state the device threads share with the window: the start-decided flag, the connection state
// last reported to the window, the keyboard's macro capacity, its factory key table and the tray icon. Every
// member is safe to use from any thread.
class AppState {
public:
    // Set once the decision whether to show the window by itself is taken (or at once by the /Start switch).
    bool StartDecided() const { return m_startDecided.load(); }
    void SetStartDecided() { m_startDecided.store(true); }

    bool ReportedConnected() const { return m_reportedConnected.load(); }
    void SetReportedConnected(bool connected) { m_reportedConnected.store(connected); }

    // Macro memory of the keyboard in bytes (device information byte 11 x 128); 0 until one was read.
    std::uint32_t MacroCapacity() const { return m_macroCapacity.load(); }
    void SetMacroCapacity(std::uint32_t bytes) { m_macroCapacity.store(bytes); }

    // The factory key table read at the last connection (zeros beyond the keyboard's key-table size).
    DefaultKeyTable DefaultTable() const;
    void SetDefaultTable(const DefaultKeyTable& table);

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
    std::atomic<std::uint32_t> m_macroCapacity{0};

    mutable std::mutex m_tableLock;
    DefaultKeyTable m_defaultTable{};

    mutable std::mutex m_trayLock;
    int m_presenceIcon = kTrayIconNoKeyboard;
    int m_shownIcon = kTrayIconNoKeyboard;
};

} // namespace keyvane::device
