#pragma once

#include "app/DeviceWindow.h"
#include "device/DeviceEvents.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>

namespace keyvane::model {
class WorkingConfig;
}

namespace keyvane::app {

// The device threads' view of the main window. Events the core sends (connection loaded, removal) become
// blocking queued calls, so the worker thread waits until the window has handled them; the others are queued
// and return at once. A call made on the window's own thread runs directly, since blocking on itself would
// deadlock.
//
// Once Close() has been called nothing more reaches the window: sent events return at once, so a worker thread
// that is being stopped while the window shuts down is never left waiting for it.
class WindowDeviceEvents final : public device::DeviceEvents {
public:
    // `receiver` is the QObject whose thread runs `window`'s handlers (the window itself). `config` may be null.
    WindowDeviceEvents(QObject& receiver, DeviceWindow& window, model::WorkingConfig* config);

    void ConnectionLoaded() override;
    void Removed() override;
    void OpenWindow() override;
    void ReloadLighting() override;
    void FollowProfileChange() override;
    void SetTrayIcon(int iconId) override;
    void ForgetActiveProfile() override;

    void Close() { m_closed.store(true); }
    bool IsClosed() const { return m_closed.load(); }

private:
    void send(std::function<void(DeviceWindow&)> call);
    void post(std::function<void(DeviceWindow&)> call);
    void deliver(std::function<void(DeviceWindow&)> call, bool wait);

    QPointer<QObject> m_receiver;
    DeviceWindow& m_window;
    model::WorkingConfig* m_config;
    std::atomic<bool> m_closed{false};
};

} // namespace keyvane::app
