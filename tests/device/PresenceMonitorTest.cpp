// The presence monitor and the notification listener against emulated keyboards.
#include "device/PresenceMonitor.h"
#include "device/AppState.h"
#include "device/DeviceChannel.h"
#include "device/DeviceTestSupport.h"
#include "device/NotificationListener.h"
#include "device/PresenceTestSupport.h"
#include "emulator/Emulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace keyvane::device::test {
namespace {

using emulator::Emulator;
using emulator::Model;
using namespace std::chrono_literals;
using Log = std::vector<std::string>;

// Same polling as elsewhere, every 10 ms. The condition is checked at least once, and the result
// is false only past the deadline.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// USB bus 0003 with vendor and product as eight uppercase hex digits. For example, (0x0C45,
// 0x7672) gives "HID_ID=0003:00000C45:00007672\n", which fits the 64-byte buffer.
std::string uevent(uint16_t vid, uint16_t pid)
{
    char text[64];
    std::snprintf(text, sizeof text, "HID_ID=0003:%08X:%08X\n", vid, pid);
    return text;
}

// One program's worth of device state over a private HID root.
struct Rig {
    TempDir dir;
    ScopedHidRoot hidRoot{dir.Path()};
    DeviceChannel channel;
    AppState state;
    RecordingEvents events;
    RecordingPrompts prompts;
    // The monitor and the listener are declared after everything they are given. They are
    // therefore built after those members and destroyed before them, and hidRoot likewise follows
    // dir, whose path it takes.
    PresenceMonitor monitor{channel, state, events, prompts};
    NotificationListener listener{state, events};

    // Setting root to the rig's directory puts the emulated nodes under the private HID root.
    // shared selects one node for both collections.
    emulator::EmulatorOptions Options(Model model, std::string name = "kx7", bool shared = false) const
    {
        emulator::EmulatorOptions options;
        options.root = dir.Path();
        options.model = model;
        options.name = std::move(name);
        options.sharedNode = shared;
        return options;
    }

    // Sends an ignored usage until the listener has seen one, so that later notifications are not lost.
    bool WaitUntilListening(Emulator& keyboard)
    {
        // Up to 100 tries of 100 ms each, about ten seconds in all. The result of waiting for the
        // release report is ignored: the log is cleared either way, so a test sees only its own
        // usages.
        for (int i = 0; i < 100; ++i) {
            keyboard.SendNotification(0x1801);
            if (events.WaitForUsage(0x1801, 100ms)) {
                eventually([&] { return events.Usages().size() >= 2; }, 1s); // and its release report
                events.Clear();
                return true;
            }
        }
        return false;
    }
};

TEST(PresenceMonitor, ArrivalRemovalAndReplugAreEachReportedOnce)
{
    // Declared before the rig: the monitor thread, stopped when the rig goes, writes here until then.
    std::vector<std::pair<int, bool>> iconAndState;
    // The tray callback runs on the monitor thread while the test reads the vector at the end, so
    // both sides take this mutex.
    std::mutex iconMutex;
    Rig rig;
    Emulator keyboard(rig.Options(Model::Kx7_0C45_7672));
    // Three units give the capacity of 384 checked below. Elsewhere two units give 256, so one
    // unit counts as 128.
    keyboard.SetMacroCapacityUnits(3);
    keyboard.Plug();
    bool connectedWhileLoading = false;
    uint32_t capacityWhileLoading = 0;
    // Records what the window would see at load time: the channel already connected and the macro
    // capacity already read.
    rig.events.onLoaded = [&] {
        connectedWhileLoading = rig.channel.IsConnected();
        capacityWhileLoading = rig.state.Keyboard().MacroCapacity();
    };
    // A tray click answered from the state must find what the icon shows: no "no keyboard" box under a lit icon.
    rig.events.onTrayIcon = [&](int iconId) {
        std::lock_guard lock(iconMutex);
        iconAndState.emplace_back(iconId, rig.state.ReportedConnected());
    };

    rig.monitor.Start();
    ASSERT_TRUE(rig.events.WaitFor("open"));
    EXPECT_EQ(rig.events.Log(), (Log{"loaded", "tray:141", "open"}));
    EXPECT_TRUE(connectedWhileLoading);
    EXPECT_EQ(capacityWhileLoading, 384u) << "the window loads with the macro capacity already read";
    EXPECT_TRUE(rig.state.ReportedConnected());
    EXPECT_TRUE(eventually([&] { return rig.state.StartDecided(); })) << "set right after OPEN is posted";

    keyboard.Unplug();
    const auto unplugged = std::chrono::steady_clock::now();
    ASSERT_TRUE(rig.events.WaitFor("tray:128"));
    // The two-second bound is loose on purpose, to allow for busy machines; the comment's 100 ms
    // is the expected figure.
    EXPECT_LT(std::chrono::steady_clock::now() - unplugged, 2s) << "a removal is noticed within about 100 ms";
    EXPECT_EQ(rig.events.Log(), (Log{"loaded", "tray:141", "open", "forget", "removed", "tray:128"}));
    EXPECT_FALSE(rig.channel.IsConnected());
    EXPECT_TRUE(eventually([&] { return !rig.state.ReportedConnected(); }));

    keyboard.Plug();
    // The second "tray:141" marks the replug. No second "open" may follow it.
    ASSERT_TRUE(rig.events.WaitFor("tray:141", 2));
    std::this_thread::sleep_for(300ms); // time for a duplicate report, if there were one
    EXPECT_EQ(rig.events.Log(),
              (Log{"loaded", "tray:141", "open", "forget", "removed", "tray:128", "loaded", "tray:141"}))
        << "the window is opened only by the first scan";
    std::lock_guard lock(iconMutex);
    EXPECT_EQ(iconAndState, (std::vector<std::pair<int, bool>>{{141, true}, {128, false}, {141, true}}));
}

// The window opens only in the first case: a keyboard present at the first scan and no /Start. In
// every case there is exactly one "loaded" and StartDecided ends up set.
TEST(PresenceMonitor, WindowOpensOnlyWhenTheFirstScanFindsTheKeyboardWithoutStart)
{
    struct Case {
        const char* why;
        bool presentAtStart;
        bool startSwitch;
        bool opens;
    };
    const Case cases[] = {
        {"present at start", true, false, true},
        {"present at start, /Start given", true, true, false},
        {"plugged in later", false, false, false},
        {"plugged in later, /Start given", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Rig rig;
        Emulator keyboard(rig.Options(Model::Kx7_320F_5063));
        if (c.startSwitch) {
            // Setting StartDecided before Start stands for a /Start switch given on the command
            // line.
            rig.state.SetStartDecided();
        }
        if (c.presentAtStart) {
            keyboard.Plug();
        }
        rig.monitor.Start();
        if (!c.presentAtStart) {
            // With no keyboard, the first scan still decides the start and reports nothing. Only
            // then is the keyboard plugged.
            ASSERT_TRUE(eventually([&] { return rig.state.StartDecided(); }));
            EXPECT_TRUE(rig.events.Log().empty()) << "no keyboard: nothing to report";
            keyboard.Plug();
        }
        ASSERT_TRUE(rig.events.WaitFor("tray:141"));
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(rig.events.Count("open"), c.opens ? 1 : 0);
        EXPECT_EQ(rig.events.Count("loaded"), 1);
        EXPECT_TRUE(eventually([&] { return rig.state.StartDecided(); }));
    }
}

// "b-board" is plugged first, but the test expects "a-board", which sorts first, to be chosen. The
// 128 keys confirm the 320F_5063 model.
TEST(PresenceMonitor, FirstKeyboardInEnumerationOrderIsUsed)
{
    Rig rig;
    Emulator later(rig.Options(Model::Kx7_0C45_7672, "b-board"));
    Emulator first(rig.Options(Model::Kx7_320F_5063, "a-board"));
    later.Plug();
    first.Plug();
    rig.monitor.Start();
    ASSERT_TRUE(rig.events.WaitFor("loaded"));
    EXPECT_NE(rig.channel.CommandInterface().Path().find("a-board"), std::string::npos)
        << rig.channel.CommandInterface().Path();
    EXPECT_EQ(rig.channel.KeyCount(), 128);
}

TEST(PresenceMonitor, LayoutAndDefaultTableFollowTheConnectedModel)
{
    Rig rig;
    rig.monitor.Start();
    {
        Emulator small(rig.Options(Model::Kx7_0C45_7672, "small"));
        small.Plug();
        ASSERT_TRUE(rig.events.WaitFor("loaded"));
        EXPECT_EQ(rig.channel.KeyCount(), 126);
        // 378 bytes is the 0C45:7672 table size. The zero check below shows that the fixed-size
        // table holds nothing beyond those bytes.
        EXPECT_EQ(rig.channel.KeyTableSize(), 378);
        const DefaultKeyTable table = rig.state.Keyboard().Table();
        const std::vector<uint8_t> expected = small.DefaultKeyTable();
        ASSERT_EQ(expected.size(), 378u);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), table.begin()));
        EXPECT_TRUE(std::all_of(table.begin() + 378, table.end(), [](uint8_t b) { return b == 0; }))
            << "no bytes of an earlier answer beyond the 378-byte table";
    }
    ASSERT_TRUE(rig.events.WaitFor("removed"));

    Emulator large(rig.Options(Model::Kx7_320F_5063, "large"));
    large.Plug();
    // The second "loaded" is the large keyboard's. Its 512-byte table must fully replace the small
    // one's.
    ASSERT_TRUE(rig.events.WaitFor("loaded", 2));
    EXPECT_EQ(rig.channel.KeyCount(), 128);
    EXPECT_EQ(rig.channel.KeyTableSize(), 512);
    const DefaultKeyTable table = rig.state.Keyboard().Table();
    const std::vector<uint8_t> expected = large.DefaultKeyTable();
    ASSERT_EQ(expected.size(), 512u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), table.begin()));
}

TEST(PresenceMonitor, InterfacesWithAnotherUsageAreSkipped)
{
    Rig rig;
    // Same ids as the keyboard, sorted before it, but a boot keyboard collection: opened, then passed over.
    FakeNode other(rig.dir.Path(), "kx7-aa", uevent(0x0C45, 0x7672), BootKeyboardDescriptor());
    Emulator keyboard(rig.Options(Model::Kx7_0C45_7672));
    keyboard.Plug();
    rig.monitor.Start();
    ASSERT_TRUE(rig.events.WaitFor("loaded"));
    EXPECT_NE(rig.channel.CommandInterface().Path().find("kx7-if0"), std::string::npos)
        << rig.channel.CommandInterface().Path();
}

TEST(PresenceMonitor, FailedReadsOnArrivalKeepThePreviousValues)
{
    struct Case {
        const char* why;
        int failingRequest; // counted from 0 after the start-up probe's one request
        bool prompt;
        bool tableKept;
        bool capacityKept;
    };
    // 0C45:7672: the default table takes seven requests (378 bytes in 56-byte chunks), then the device info.
    const Case cases[] = {
        {"default key table refused", 0, true, true, false},
        {"last chunk of the default key table refused", 6, true, true, false},
        {"device information refused", 7, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Rig rig;
        DefaultKeyTable previous{};
        previous.fill(0xAB);
        rig.state.Keyboard().SetDefaultKeyTable(previous);
        rig.state.Keyboard().SetMacroCapacity(999);
        Emulator keyboard(rig.Options(Model::Kx7_0C45_7672));
        keyboard.SetMacroCapacityUnits(2);
        keyboard.Plug();
        // The +1 skips the start-up probe's request, so for example failingRequest 6 refuses
        // request number 7 overall.
        keyboard.AnswerStatus(0xFE, 1 + c.failingRequest);
        rig.monitor.Start();
        ASSERT_TRUE(rig.events.WaitFor("tray:141"));
        EXPECT_EQ(rig.events.Count("loaded"), 1) << "the connection proceeds";
        EXPECT_EQ(rig.prompts.Shown(),
                  c.prompt ? std::vector<std::string>{"MAIN_DEFAULT_MATRIX_PROMPT"} : std::vector<std::string>{});
        EXPECT_EQ(rig.state.Keyboard().Table() == previous, c.tableKept);
        EXPECT_EQ(rig.state.Keyboard().MacroCapacity(), c.capacityKept ? 999u : 256u);
    }
}

TEST(PresenceMonitor, FailedEnumerationEndsBothThreads)
{
    Rig rig;
    // A root that exists but cannot be listed.
    const auto loop = rig.dir.Path() / "loop";
    // A symlink pointing at itself exists as a path, but listing it fails, which ends both threads
    // before anything is logged.
    std::filesystem::create_directory_symlink(loop, loop);
    ScopedHidRoot unlistable(loop);
    rig.monitor.Start();
    rig.listener.Start();
    EXPECT_TRUE(eventually([&] { return !rig.monitor.IsRunning() && !rig.listener.IsRunning(); }));
    EXPECT_TRUE(rig.events.Log().empty());
}

TEST(PresenceMonitor, ThreadsStopPromptlyWhateverTheyAreDoing)
{
    Rig rig;
    Emulator keyboard(rig.Options(Model::Kx7_320F_5063));
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        if (round == 6) {
            keyboard.Plug(); // half the rounds searching, half connected and listening
        }
        rig.monitor.Start();
        rig.listener.Start();
        EXPECT_TRUE(rig.monitor.IsRunning());
        // The delay varies from 0 to 371 ms. For example, round 8 gives 424 % 400 = 24 ms, so Stop
        // is tried at different points of searching and of being connected.
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 53 % 400));
        const auto asked = std::chrono::steady_clock::now();
        rig.monitor.Stop();
        rig.listener.Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
        EXPECT_FALSE(rig.monitor.IsRunning());
        EXPECT_FALSE(rig.listener.IsRunning());
    }
    // However busy the machine, one more run makes sure the connection has been reported; once in all.
    rig.monitor.Start();
    EXPECT_TRUE(rig.events.WaitFor("loaded"));
    rig.monitor.Stop();
    EXPECT_EQ(rig.events.Count("loaded"), 1) << "restarting does not report an unchanged connection again";
}

TEST(NotificationListener, UsagesBecomeWindowEvents)
{
    struct Case {
        const char* why;
        uint16_t usage;
        Log events;
    };
    const Case cases[] = {
        {"lighting changed on the keyboard", 0x0401, {"lighting"}},
        {"profile changed on the keyboard", 0x0402, {"profile"}},
        {"keyboard state shown", 0x1811, {"tray:142"}},
        {"state cleared while the presence icon shows", 0x1810, {}},
        {"ignored state", 0x1804, {}},
        {"unknown usage", 0x00E9, {}},
    };
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "one node for both collections" : "one node per collection");
        Rig rig;
        Emulator keyboard(rig.Options(Model::Kx7_320F_5063, "kx7", shared));
        keyboard.Plug();
        rig.listener.Start();
        ASSERT_TRUE(rig.WaitUntilListening(keyboard));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why);
            rig.events.Clear();
            // Restoring the presence icon may itself log, so the log is cleared both before and
            // after.
            rig.state.ShowPresenceIcon(rig.events); // back to the presence icon between cases
            rig.events.Clear();
            keyboard.SendNotification(c.usage);
            // The release report that follows is handled after the usage's own action.
            ASSERT_TRUE(eventually([&] { return rig.events.Usages().size() >= 2; }));
            // Every notification is followed by a release report read as usage 0.
            EXPECT_EQ(rig.events.Usages(), (std::vector<uint16_t>{c.usage, 0}));
            EXPECT_EQ(rig.events.Log(), c.events) << "the release report does nothing";
        }
    }
}

TEST(NotificationListener, StateIconShowsOverThePresenceIconAndRestoresIt)
{
    Rig rig;
    Emulator keyboard(rig.Options(Model::Kx7_0C45_7672));
    keyboard.Plug();
    rig.state.SetPresenceIcon(kTrayIconConnected, rig.events);
    rig.listener.Start();
    ASSERT_TRUE(rig.WaitUntilListening(keyboard));
    // Four notifications plus their releases make the eight usages awaited. Only the first 0x1811
    // and the first 0x1810 change the icon.
    for (uint16_t usage : {0x1811, 0x1811, 0x1810, 0x1810}) {
        keyboard.SendNotification(usage);
    }
    ASSERT_TRUE(eventually([&] { return rig.events.Usages().size() >= 8; }));
    EXPECT_EQ(rig.events.Log(), (Log{"tray:142", "tray:141"})) << "an icon already shown is not set again";
    EXPECT_EQ(rig.state.PresenceIcon(), kTrayIconConnected);
}

TEST(NotificationListener, ProfileKeyOnTheKeyboardAndReplug)
{
    Rig rig;
    Emulator keyboard(rig.Options(Model::Kx7_0C45_7672));
    keyboard.Plug();
    rig.listener.Start();
    ASSERT_TRUE(rig.WaitUntilListening(keyboard));
    keyboard.PressProfileKey(2);
    ASSERT_TRUE(rig.events.WaitFor("profile"));

    keyboard.Unplug();
    // Gives the listener time to notice the removal before the keyboard returns.
    std::this_thread::sleep_for(200ms);
    keyboard.Plug();
    ASSERT_TRUE(rig.WaitUntilListening(keyboard)) << "the listener searches again after a removal";
    keyboard.SendNotification(0x0401);
    EXPECT_TRUE(rig.events.WaitFor("lighting"));
}

TEST(NotificationListener, ReportOfAnotherIdIsNotTakenForTheLastNotification)
{
    TempDir dir;
    FakeNode node(dir.Path(), "consumer", uevent(0x0C45, 0x7672), ConsumerDescriptor()); // report id 3
    HidInterface hid;
    // The node carries report id 3, so the parser has a known id to compare against.
    ASSERT_TRUE(hid.Open(node.PathFor(1, 0x0C45, 0x7672), true, false, true, false));
    const uint8_t lighting[] = {3, 0x01, 0x04, 0, 0};
    const uint8_t released[] = {3, 0, 0, 0, 0};
    const uint8_t otherId[] = {7, 0x02, 0x04, 0, 0};
    // {3, 0x01, 0x04, 0, 0} holds usage 0x0401, read low byte first. Id 7, an all-zero release, or
    // a report cut to one byte all give 0.
    EXPECT_EQ(NotificationListener::UsageOfReport(hid, lighting, sizeof lighting), 0x0401);
    EXPECT_EQ(NotificationListener::UsageOfReport(hid, otherId, sizeof otherId), 0);
    EXPECT_EQ(NotificationListener::UsageOfReport(hid, released, sizeof released), 0);
    EXPECT_EQ(NotificationListener::UsageOfReport(hid, lighting, 1), 0) << "a report cut after its id";
}

} // namespace
} // namespace keyvane::device::test
