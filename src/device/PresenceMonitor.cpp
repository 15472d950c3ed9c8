#include "device/PresenceMonitor.h"

#include "device/CommandProtocol.h"
#include "device/KeyboardFinder.h"
#include "i18n/Prompts.h"
#include "i18n/TextKeys.h"

#include <string>

namespace keyvane::device {

PresenceMonitor::PresenceMonitor(DeviceChannel& channel, AppState& state, DeviceEvents& events, i18n::Prompts& prompts)
    : m_channel(channel), m_state(state), m_events(events), m_prompts(prompts)
{}

PresenceMonitor::~PresenceMonitor()
{
    Stop();
}

void PresenceMonitor::Start()
{
    std::lock_guard lock(m_threadLock);
    if (m_running) {
        return;
    }
    if (m_thread.joinable()) {
        m_thread.join(); // ended by itself after a failed enumeration
    }
    m_stop.Reset();
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void PresenceMonitor::RequestStop()
{
    m_stop.Request();
}

void PresenceMonitor::Stop()
{
    RequestStop();
    std::thread thread;
    {
        std::lock_guard lock(m_threadLock);
        thread = std::move(m_thread);
    }
    if (thread.joinable()) {
        thread.join();
    }
}

bool PresenceMonitor::IsRunning() const
{
    std::lock_guard lock(m_threadLock);
    return m_running;
}

void PresenceMonitor::run()
{
    if (m_state.StartDecided()) {
        m_stop.SleepFor(kStartDecidedPause);
    }
    const bool enumerated = m_stop.Requested() || startupProbe();
    bool firstPass = true;
    while (enumerated && !m_stop.Requested()) {
        if (m_channel.IsConnected()) {
            // The command interface is left open; the next connection's open replaces it.
            if (!m_channel.CommandInterface().IsPresent()) {
                m_channel.SetConnected(false);
                ReportConnection(false);
            }
        } else {
            if (!scanForKeyboard()) {
                break; // enumeration failed: presence is no longer tracked
            }
            if (firstPass && !m_stop.Requested()) {
                const bool connected = m_channel.IsConnected();
                ReportConnection(connected);
                if (!connected) {
                    m_state.SetStartDecided();
                }
            }
            m_state.SetFirstScanDone();
        }
        firstPass = false;
        if (m_stop.SleepFor(m_channel.IsConnected() ? kConnectedPeriod : kSearchPeriod)) {
            break;
        }
    }
    m_state.SetFirstScanDone(); // nothing more will be found; whoever waits for the first scan waits no longer
    std::lock_guard lock(m_threadLock);
    m_running = false;
}

// Wakes a keyboard that has just been powered with one request on its command interface, then lets go of it
// again; the first pass of the loop finds it anew.
bool PresenceMonitor::startupProbe()
{
    HidInterface& hid = m_channel.CommandInterface();
    if (!hid.Enumerate()) {
        return false;
    }
    while (const std::string* path = hid.NextPath()) {
        if (m_stop.Requested()) {
            break;
        }
        bool found = false;
        {
            std::lock_guard lock(m_channel.DeviceLock());
            found = IsKeyboardInterface(hid, *path, InterfaceRole::Command);
        }
        if (found) {
            m_channel.SetConnected(true);
            DeviceInfoBlock unused{};
            ReadDeviceInfo(m_channel, unused); // only wakes the keyboard; the answer is not used
            m_channel.SetConnected(false);
            std::lock_guard lock(m_channel.DeviceLock());
            hid.Close();
            break;
        }
    }
    hid.ReleasePathList();
    m_channel.SetConnected(false);
    return true;
}

bool PresenceMonitor::scanForKeyboard()
{
    HidInterface& hid = m_channel.CommandInterface();
    if (!hid.Enumerate()) {
        return false;
    }
    while (const std::string* path = hid.NextPath()) {
        if (m_stop.Requested()) {
            break;
        }
        bool found = false;
        {
            // Interfaces are opened on the channel's command interface; no exchange may run meanwhile.
            std::lock_guard lock(m_channel.DeviceLock());
            found = IsKeyboardInterface(hid, *path, InterfaceRole::Command);
            if (found) {
                m_channel.SetLayoutFromIds(hid.Attributes().vendorId, hid.Attributes().productId);
                m_channel.SetConnected(true);
            }
        }
        if (found) {
            ReportConnection(true);
            break;
        }
    }
    hid.ReleasePathList();
    return true;
}

void PresenceMonitor::ReportConnection(bool connected)
{
    if (connected == m_state.ReportedConnected()) {
        return;
    }
    // The state is set before the icon changes: a tray click that sees the new icon finds the state it shows.
    if (!connected) {
        m_events.ForgetActiveProfile();
        m_state.Keyboard().Clear();
        m_events.Removed();
        m_state.SetReportedConnected(false);
        m_state.SetPresenceIcon(kTrayIconNoKeyboard, m_events);
    } else {
        ChannelCommandLink link(m_channel);
        ReadKeyboardDefaults(link, m_state.Keyboard(), m_prompts);
        m_events.ConnectionLoaded();
        m_state.SetReportedConnected(true);
        m_state.SetPresenceIcon(kTrayIconConnected, m_events);
    }
    if (!m_state.StartDecided()) {
        if (connected) {
            m_events.OpenWindow();
        }
        m_state.SetStartDecided();
    }
}

} // namespace keyvane::device
