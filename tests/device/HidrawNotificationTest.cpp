// The notification listener on hidraw nodes: which consumer-control interfaces it listens to.
#include "device/AppState.h"
#include "device/DeviceTestSupport.h"
#include "device/FakeHidraw.h"
#include "device/NotificationListener.h"
#include "device/PresenceTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace keyvane::device {
namespace {

using namespace std::chrono_literals;
using test::FakeHidraw;

// Polls the condition every 5 ms until it holds or the timeout has passed. The condition is
// checked at least once even with a zero timeout. The result is false only when the deadline is
// already past and the condition still fails.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The HID_PHYS text drops the first two characters of usbDevice and names the interface. For
// example, ("1-1", 2) gives "usb-0000:00:14.0-1/input2" and ("1-5", 0) gives
// "usb-0000:00:14.0-5/input0". Interfaces of one device therefore share everything before
// "/input".
FakeHidraw::NodeSpec node(int number, const std::string& usbDevice, int usbInterface, std::vector<uint8_t> descriptor)
{
    FakeHidraw::NodeSpec spec;
    spec.number = number;
    spec.usbDevice = usbDevice;
    spec.usbInterface = usbInterface;
    spec.descriptor = std::move(descriptor);
    spec.hidPhys = "usb-0000:00:14.0-" + usbDevice.substr(2) + "/input" + std::to_string(usbInterface);
    return spec;
}

// Five bytes: report id 3, then the usage low byte first, then two zero bytes. For example, 0x0401
// gives {3, 0x01, 0x04, 0, 0}.
std::vector<uint8_t> usageReport(uint16_t usage)
{
    return {0x03, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8), 0, 0};
}

// The destructor stops the listener before any member is destroyed, so its thread never outlives
// the state and events it was given.
struct ListenerRig {
    FakeHidraw fake;
    AppState state;
    test::RecordingEvents events;
    std::unique_ptr<NotificationListener> listener;

    void Start()
    {
        listener = std::make_unique<NotificationListener>(state, events);
        listener->Start();
    }
    ~ListenerRig()
    {
        if (listener) {
            listener->Stop();
        }
    }
    // True once the fake has some file open and the given node has been opened at least once. It
    // does not prove the node is still open.
    bool Listening(int number)
    {
        return eventually([&] { return fake.OpenFiles() > 0 && fake.Snapshot(number).opens > 0; });
    }
};

TEST(HidrawNotifications, EveryConsumerInterfaceOfTheKeyboardIsHeard)
{
    // With the sysfs parent and with HID_PHYS alone (a device whose sysfs path says nothing).
    for (const bool sysfsOnly : {true, false}) {
        SCOPED_TRACE(sysfsOnly ? "sysfs parent" : "HID_PHYS");
        ListenerRig rig;
        // Each spec is built by node() before this lambda changes it, so its HID_PHYS still reads
        // "1-1". In the HID_PHYS case, the appended ".number" gives every node its own sysfs
        // parent ("1-1.0", "1-1.1", "1-1.2"), and only HID_PHYS ties the interfaces together.
        auto add = [&](FakeHidraw::NodeSpec spec) {
            if (sysfsOnly) {
                spec.hidPhys.clear();
            } else {
                spec.usbDevice += "." + std::to_string(spec.number); // sysfs parents that differ
            }
            rig.fake.AddNode(spec);
        };
        add(node(0, "1-1", 0, test::CommandDescriptor()));
        add(node(1, "1-1", 1, test::ConsumerDescriptor()));
        add(node(2, "1-1", 2, test::ConsumerDescriptor()));
        rig.Start();
        ASSERT_TRUE(rig.Listening(1));
        ASSERT_TRUE(rig.Listening(2));
        // Exactly two open files means both consumer interfaces are open and the command interface
        // (node 0) is not.
        ASSERT_TRUE(eventually([&] { return rig.fake.OpenFiles() == 2; }));
        // Sending on node 2 first, then node 1, shows that each read delivers on its own.
        rig.fake.Send(2, usageReport(0x0401));
        EXPECT_TRUE(rig.events.WaitForUsage(0x0401));
        rig.fake.Send(1, usageReport(0x0402));
        EXPECT_TRUE(rig.events.WaitForUsage(0x0402));
        EXPECT_EQ(rig.fake.Snapshot(0).opens, 0) << "the command interface is not the listener's";
    }
}

TEST(HidrawNotifications, TwoKeyboardsPluggedOnlyTheCommandKeyboardIsHeard)
{
    ListenerRig rig;
    // Keyboard B's consumer interface comes first in enumeration order, keyboard A's command interface first.
    rig.fake.AddNode(node(1, "1-5", 1, test::ConsumerDescriptor()));
    // The listener is expected to follow keyboard A ("1-1"), whose command interface is enumerated
    // first. So only node 3 qualifies, and node 1 (keyboard B) must never be opened.
    rig.fake.AddNode(node(2, "1-1", 0, test::CommandDescriptor()));
    rig.fake.AddNode(node(3, "1-1", 1, test::ConsumerDescriptor()));
    rig.fake.AddNode(node(4, "1-5", 0, test::CommandDescriptor()));
    rig.Start();
    ASSERT_TRUE(rig.Listening(3));
    // Leaves time for a wrong open of node 1 to happen before it is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rig.fake.Snapshot(1).opens, 0) << "the other keyboard's consumer interface";
    rig.fake.Send(1, usageReport(0x0402));
    rig.fake.Send(3, usageReport(0x0401));
    EXPECT_TRUE(rig.events.WaitForUsage(0x0401));
    // The short timeout is enough because node 1 was never opened, so its report cannot arrive.
    EXPECT_FALSE(rig.events.WaitForUsage(0x0402, 100ms));
}

TEST(HidrawNotifications, UnplugEndsEveryReadAndTheSearchResumes)
{
    ListenerRig rig;
    rig.fake.AddNode(node(0, "1-1", 0, test::CommandDescriptor()));
    rig.fake.AddNode(node(1, "1-1", 1, test::ConsumerDescriptor()));
    rig.fake.AddNode(node(2, "1-1", 2, test::ConsumerDescriptor()));
    rig.Start();
    ASSERT_TRUE(eventually([&] { return rig.fake.OpenFiles() == 2; }));
    // Unplugging one consumer interface must close the read on the other as well.
    rig.fake.Unplug(1);
    EXPECT_TRUE(eventually([&] { return rig.fake.OpenFiles() == 0; }, 1s)) << "the other interface is let go too";
    // After the unplug the listener is searching again, and Stop must still return well inside 500
    // ms.
    const auto start = std::chrono::steady_clock::now();
    rig.listener->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

} // namespace
} // namespace keyvane::device
