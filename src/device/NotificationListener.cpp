#include "device/NotificationListener.h"

#include "device/HidNodeSurvey.h"
#include "device/KeyboardFinder.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>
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
    for (auto& hid : m_hids) {
        hid->Close();
    }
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
        if (!listen() || m_stop.SleepFor(kSearchPeriod)) {
            break;
        }
    }
    std::lock_guard lock(m_threadLock);
    m_running = false;
}

bool NotificationListener::listen()
{
    std::vector<HidNodeRecord> nodes;
    if (!SurveyHidNodes(nodes)) {
        return false;
    }
    struct Reading {
        HidInterface* hid;
        size_t reportBytes;
    };
    std::vector<Reading> open;
    {
        std::lock_guard lock(m_hidLock);
        m_hids.clear();
        for (const std::string& path : NotificationPaths(nodes)) {
            if (m_stop.Requested()) {
                break;
            }
            auto hid = std::make_unique<HidInterface>();
            if (IsKeyboardInterface(*hid, path, InterfaceRole::Notification)) {
                const uint16_t length = hid->Caps().inputReportByteLength;
                open.push_back({hid.get(), length > 0 ? length : kFallbackReportBytes});
                m_hids.push_back(std::move(hid));
            }
        }
        if (m_stop.Requested()) {
            m_hids.clear();
            return true;
        }
    }
    if (open.empty()) {
        return true;
    }
    // One reader per interface; the first read that fails (the keyboard went, or a stop) closes them all.
    auto closeAll = [this] {
        std::lock_guard lock(m_hidLock);
        for (auto& hid : m_hids) {
            hid->Close();
        }
    };
    // The report is unpacked and acted on with the lock held, so that a stop or another reader's close cannot
    // change the layout meanwhile, and one notification at a time reaches the window.
    auto readAll = [this, &closeAll](const Reading& reading) {
        HidInterface& hid = *reading.hid;
        std::vector<uint8_t> report(reading.reportBytes);
        for (;;) {
            size_t transferred = 0;
            if (m_stop.Requested() || !hid.Read(report.data(), report.size(), transferred, HidInterface::kInfinite)) {
                break;
            }
            std::lock_guard lock(m_hidLock);
            if (!hid.IsOpen()) {
                break;
            }
            act(UsageOfReport(hid, report.data(), transferred));
        }
        closeAll();
    };
    std::vector<std::thread> readers;
    for (size_t i = 1; i < open.size(); ++i) {
        try {
            readers.emplace_back(readAll, open[i]);
        } catch (const std::system_error&) {
            break; // the interfaces still read on this thread go on alone
        }
    }
    readAll(open[0]);
    for (std::thread& reader : readers) {
        reader.join();
    }
    std::lock_guard lock(m_hidLock);
    m_hids.clear();
    return true;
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
