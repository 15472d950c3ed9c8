/*
 * Carries device-thread events to the window's thread. Each event wraps one DeviceWindow call in a
 * lambda, and deliver hands it to GuiThread: blocking through send for connection loaded and
 * removal, queued through post for the rest. The receiver is held in a QPointer, so once it is
 * destroyed every event is dropped. The closed flag is checked both before queuing and when the
 * work runs. ForgetActiveProfile touches no window and runs on the calling thread.
 */
#include "app/WindowDeviceEvents.h"

#include "model/WorkingConfig.h"
#include "skin/GuiThread.h"

namespace keyvane::app {

WindowDeviceEvents::WindowDeviceEvents(QObject& receiver, DeviceWindow& window, model::WorkingConfig* config)
    : m_receiver(&receiver), m_window(window), m_config(config)
{}

void WindowDeviceEvents::send(std::function<void(DeviceWindow&)> call)
{
    deliver(std::move(call), true);
}

void WindowDeviceEvents::post(std::function<void(DeviceWindow&)> call)
{
    deliver(std::move(call), false);
}

void WindowDeviceEvents::deliver(std::function<void(DeviceWindow&)> call, bool wait)
{
    QObject* receiver = m_receiver.data();
    if (m_closed.load() || receiver == nullptr) {
        return;
    }
    // The lambda captures the window and the flag by address rather than copying them, so both
    // must outlive any work still queued.
    DeviceWindow* window = &m_window;
    const std::atomic<bool>* closed = &m_closed;
    // The closed flag is looked at again on the window's thread: the window may have shut down while this
    // call waited in its queue.
    std::function<void()> work = [window, closed, call = std::move(call)] {
        if (!closed->load()) {
            call(*window);
        }
    };
    if (wait) {
        skin::GuiThread::RunAndWait(receiver, std::move(work));
    } else {
        skin::GuiThread::Post(receiver, std::move(work));
    }
}

void WindowDeviceEvents::ConnectionLoaded()
{
    send([](DeviceWindow& window) { window.LoadConnectedKeyboard(); });
}

void WindowDeviceEvents::Removed()
{
    send([](DeviceWindow& window) { window.HandleRemoval(); });
}

void WindowDeviceEvents::OpenWindow()
{
    post([](DeviceWindow& window) { window.Open(); });
}

void WindowDeviceEvents::ReloadLighting()
{
    post([](DeviceWindow& window) { window.StartLightingReload(); });
}

void WindowDeviceEvents::FollowProfileChange()
{
    post([](DeviceWindow& window) { window.StartProfileFollow(); });
}

void WindowDeviceEvents::SetTrayIcon(int iconId)
{
    post([iconId](DeviceWindow& window) { window.ShowTrayIcon(iconId); });
}

void WindowDeviceEvents::ForgetActiveProfile()
{
    // The config may be null, and then this event does nothing.
    if (m_config != nullptr) {
        m_config->ForgetCurrentProfile();
    }
}

} // namespace keyvane::app
