#include "device/NotificationListener.h"

#include "device/KeyboardFinder.h"

#include <algorithm>
#include <string>
#include <vector>

namespace keyvane::device {

namespace {
constexpr std::size_t kFallbackReportBytes = 64; // for a collection that declares no input report length
}

NotificationListener::NotificationListener(AppState& state, DeviceEvents& events) : m_state(state), m_events(events) {}

NotificationListener::~NotificationListener()
{
    Stop();
}

void NotificationListener::Start()
{
    std::lock_guard lock(m_threadLock);
    if (m_running) {
        return;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_stop.Reset();
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void NotificationListener::RequestStop()
{
    m_stop.Request();
    std::lock_guard lock(m_hidLock);
    m_hid.Close();
}

void NotificationListener::Stop()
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

bool NotificationListener::IsRunning() const
{
    std::lock_guard lock(m_threadLock);
    return m_running;
}

uint16_t NotificationListener::UsageOfReport(HidInterface& hid, const uint8_t* report, size_t length)
{
    if (report == nullptr || length == 0) {
        return 0;
    }
    hid.UnpackInputReport(report, length);
    const auto& items = hid.DataItems(ReportType::Input);
    if (items.empty()) {
        return 0;
    }
    const HidDataItem& first = items.front();
    // An item of another report keeps the usages of an earlier report; acting on them again would repeat
    // an old notification.
    if (first.reportId != report[0] || !first.isButton || first.usageList.empty()) {
        return 0;
    }
    return first.usageList.front();
}

void NotificationListener::run()
{
    while (!m_stop.Requested()) {
        {
            std::unique_lock lock(m_hidLock);
            if (!m_hid.Enumerate()) {
                break;
            }
        }
        listen();
        {
            std::lock_guard lock(m_hidLock);
            m_hid.ReleasePathList();
        }
        if (m_stop.SleepFor(kSearchPeriod)) {
            break;
        }
    }
    std::lock_guard lock(m_threadLock);
    m_running = false;
}

void NotificationListener::listen()
{
    std::unique_lock lock(m_hidLock);
    while (const std::string* path = m_hid.NextPath()) {
        if (m_stop.Requested()) {
            return;
        }
        if (!IsKeyboardInterface(m_hid, *path, InterfaceRole::Notification)) {
            continue;
        }
        const size_t reportBytes =
            m_hid.Caps().inputReportByteLength > 0 ? m_hid.Caps().inputReportByteLength : kFallbackReportBytes;
        std::vector<uint8_t> report(reportBytes);
        for (;;) {
            if (m_stop.Requested()) {
                break;
            }
            lock.unlock();
            size_t transferred = 0;
            // A stop request closes the interface, which ends this read as a removal does.
            const bool read = m_hid.Read(report.data(), report.size(), transferred, HidInterface::kInfinite);
            lock.lock();
            if (!read) {
                break;
            }
            act(UsageOfReport(m_hid, report.data(), transferred));
        }
        m_hid.Close();
        return;
    }
}

void NotificationListener::act(uint16_t usage)
{
    m_events.NotificationReceived(usage);
    switch (usage) {
    case kNotifyLightingChanged:
        m_events.ReloadLighting();
        break;
    case kNotifyProfileChanged:
        m_events.FollowProfileChange();
        break;
    case kNotifyStateCleared:
        m_state.ShowPresenceIcon(m_events);
        break;
    case kNotifyStateSet:
        m_state.ShowIcon(kTrayIconKeyboardState, m_events);
        break;
    default:
        break; // 0 (all released), 0x1801-0x1804 and anything else
    }
}

} // namespace keyvane::device
