#pragma once

namespace keyvane::app {

// What the device threads ask of the main window, on the window's own thread. WindowDeviceEvents carries each
// call across from the worker thread that makes it.
class DeviceWindow {
public:
    virtual ~DeviceWindow() = default;

    // A keyboard was connected: read its configuration back and refresh the view.
    virtual void LoadConnectedKeyboard() = 0;
    // The keyboard has gone: close the secondary dialogs and hide.
    virtual void HandleRemoval() = 0;
    // Show the window (refused with the no-device message while no keyboard is connected).
    virtual void Open() = 0;
    // Start the one-shot timers of the keyboard's notifications (1051 lighting, 1053 profile).
    virtual void StartLightingReload() = 0;
    virtual void StartProfileFollow() = 0;
    virtual void ShowTrayIcon(int iconId) = 0;
};

} // namespace keyvane::app
