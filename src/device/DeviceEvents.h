#pragma once

#include <cstdint>

namespace keyvane::device {

// How the presence monitor and the notification listener reach the main window. Every call comes from one of
// those worker threads. "Sent" calls return only when the window has handled them; the others only queue work
// for the window and must return at once (they may be made while the tray-icon lock is held).
class DeviceEvents {
public:
    virtual ~DeviceEvents() = default;

    // Sent when a keyboard has been connected: load the active profile's data from the keyboard and the profile
    // files and refresh the whole view.
    virtual void ConnectionLoaded() = 0;
    // Sent when the keyboard has gone: close the secondary dialogs, then hide the main window.
    virtual void Removed() = 0;
    // Posted once when the first scan after start found the keyboard: show the main window.
    virtual void OpenWindow() = 0;
    // Notification 0x0401: reload the lighting state from the keyboard and show it.
    virtual void ReloadLighting() = 0;
    // Notification 0x0402: the profile was changed on the keyboard; re-read it and switch the view to it.
    virtual void FollowProfileChange() = 0;
    // Show this icon in the tray (128 no keyboard, 141 connected, 142 keyboard state).
    virtual void SetTrayIcon(int iconId) = 0;

    // Called by the monitor thread on removal before Removed(): empty the active profile cache.
    virtual void ForgetActiveProfile() {}
    // Every report of the notification interface, with the first usage it carries (0 for a release report),
    // before it is acted on.
    virtual void NotificationReceived(std::uint16_t /*usage*/) {}
};

} // namespace keyvane::device
