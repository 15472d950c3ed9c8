/*
 * Tests that drive read-back, Apply and Restore against an emulated keyboard and then check what
 * the emulator holds: its three key tables, its macro area and the commands in its request log,
 * along with the working configuration and profile file left behind. Most tests run once per
 * emulator model. UnpluggingLink wraps the keyboard's command link and unplugs the emulator just
 * before a named command, so the unplug tests can check what a failed Apply or read-back leaves
 * behind. The last test runs edits, device reads and sends on separate threads at once, then
 * checks that one later send still gives the expected bytes.
 */
#include "apply/EmulatedKeyboard.h"

#include "device/AppState.h"
#include "device/PresenceMonitor.h"
#include "device/PresenceTestSupport.h"

#include "transfer/ApplyCommand.h"
#include "model/ByteOrder.h"
#include "transfer/ImageSender.h"
#include "model/KeyCatalogue.h"
#include "model/KeyTableImage.h"
#include "transfer/KeyboardReadBack.h"
#include "model/MacroArea.h"
#include "storage/AtomicFile.h"
#include "transfer/ProfileFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace keyvane::model {

using transfer::ApplyChanges;
using transfer::LoadFromKeyboard;
using device::ReadKeyboardDefaults;
using transfer::TakeSnapshotAndSend;
namespace {

using namespace keyvane::model::testing;
using Bytes = std::vector<std::uint8_t>;
using emulator::Model;

// Key code of the macro steps below; the macro areas encode it as device byte 0x04 ("A pressed ...
// 2, 0x04").
constexpr KeyCode kA = 0x01E;

// Scans the table in three-byte entries and returns the index of the first entry holding the
// action; trailing bytes past a multiple of three are not looked at.
std::size_t positionOf(const Bytes& table, DeviceKeyAction action)
{
    for (std::size_t i = 0; i < table.size() / 3; ++i)
        if (*ActionAt(table, i) == action)
            return i;
    // A non-fatal failure, so the test goes on with position 0 and its later checks show what
    // follows.
    ADD_FAILURE() << "no such action in the factory table";
    return 0;
}

// Builds a macro record as the keyboard's read-back would hold it: fresh is cleared, and the step
// count comes from steps, narrowed to 16 bits.
model::MacroRecord macro(std::u16string_view name, std::uint16_t id, std::uint8_t loops,
                          std::vector<model::MacroAction> steps)
{
    model::MacroRecord record = model::NewMacroRecord(name, id);
    record.fresh = 0;
    record.loopCount = loops;
    record.actionCount = static_cast<std::uint16_t>(steps.size());
    std::copy(steps.begin(), steps.end(), record.actions.begin());
    return record;
}

// Commands of the requests the emulator received, in order, with runs of one command collapsed to "code x n".
std::vector<std::string> commandRuns(const emulator::Emulator& keyboard)
{
    // last starts at -1, which no logged request with a command byte matches, and count at 0, so
    // an empty log gives an empty result.
    std::vector<std::string> runs;
    int last = -1;
    int count = 0;
    auto flush = [&] {
        if (count > 0)
            runs.push_back(std::to_string(last) + " x" + std::to_string(count));
    };
    for (const auto& request : keyboard.RequestLog()) {
        // Byte 3 of each request is taken as its command; a request of three bytes or fewer counts
        // as -1.
        const int code = request.size() > 3 ? request[3] : -1;
        // A new command closes the previous run: codes 1, 10, 10, 8 give "1 x1", "10 x2", "8 x1".
        if (code != last) {
            flush();
            last = code;
            count = 0;
        }
        ++count;
    }
    // Closes the last run, which no later request would close.
    flush();
    return runs;
}

class ApplyOnKeyboardTest : public ::testing::TestWithParam<Model> {};

// Each test runs on both models; the lambda names the runs k126 and k128.
INSTANTIATE_TEST_SUITE_P(BothModels, ApplyOnKeyboardTest, ::testing::Values(Model::Kx7_0C45_7672, Model::Kx7_320F_5063),
                         [](const auto& info) { return info.param == Model::Kx7_0C45_7672 ? "k126" : "k128"; });

// The keyboard is programmed with every kind of action; reading it back and sending it again gives the same key
// tables (apart from actions the program cannot express) and the same macro area.
TEST_P(ApplyOnKeyboardTest, ReadBackOfEveryActionTypeAndSendingItAgain)
{
    EmulatedKeyboard kb(GetParam());
    ASSERT_TRUE(kb.connected);
    const Bytes factory = kb.keyboard->DefaultKeyTable();
    // Position in the factory table of the key whose factory action is {2, 2, usage}.
    auto key = [&](std::uint8_t usage) { return positionOf(factory, {2, 2, usage}); };

    // One programmed key: its table position, the device action stored there, the slot it must
    // read back as, the assignment expected in that slot, and the device action expected when it
    // is sent again.
    struct Programmed {
        std::size_t position;
        DeviceKeyAction action;
        KeySlot slot;
        KeyAssignment expected;
        DeviceKeyAction resent;
    };
    // Most rows send back what was stored; the {4, 0x81, 0x00} row reads as disabled and goes back
    // as {0, 0, 0}. The last row is found by its factory action {6, 0xA2, 1} and reads into slot
    // 256 with aux 0x0301.
    const std::vector<Programmed> programmed{
        {key(0x04), {5, 1, 1}, 0x1E, {kKindPlayMacro, 0, 2, 0, 0}, {5, 1, 1}},
        {key(0x16), {5, 2, 0}, 0x1F, {kKindStopMacro, 0, 0, 0, 0}, {5, 2, 0}},
        {key(0x07), {5, 5, 3}, 0x20, {kKindKeyboardFunction, 0, 3, 0, 0}, {5, 5, 3}},
        {key(0x09), {3, 0xE9, 0x00}, 0x21, {kKindMultimedia, 0, 6, 0, 0}, {3, 0xE9, 0x00}},
        {key(0x0A), {1, 1, 2}, 0x22, {kKindSingleKey, 0, 0x172, 0, 0}, {1, 1, 2}},
        {key(0x0B), {1, 5, 0xFF}, 0x23, {kKindSingleKey, 0, 0x162, 0, 0}, {1, 5, 0xFF}},
        {key(0x0D), {2, 2, 0x59}, 0x24, {kKindSingleKey, 0, 0x04F, 0, 0}, {2, 2, 0x59}},
        {key(0x0E), {2, 1, 0x02}, 0x25, {kKindSingleKey, 0, 0x02A, 0, 0}, {2, 1, 0x02}},
        {key(0x0F), {0, 0, 0}, 0x26, {kKindDisabled, 0, 0, 0, 0}, {0, 0, 0}},
        {key(0x1D), {4, 0x81, 0x00}, 0x2C, {kKindDisabled, 0, 0, 0, 0}, {0, 0, 0}},
        {positionOf(factory, {6, 0xA2, 1}), {2, 2, 0xC0}, 256, {kKindSingleKey, 0x0301, 0x130, 0, 0}, {2, 2, 0xC0}},
    };
    // Only profile 1 is programmed; profiles 0 and 2 keep the factory table.
    Bytes table1 = factory;
    for (const Programmed& p : programmed)
        StoreAction(table1, p.position, p.action);
    kb.keyboard->SetKeyTable(1, table1);
    // The macros the area below must read back as; Burst's 50 ms and 40 950 ms delays appear in
    // its first two steps there.
    const std::vector<model::MacroRecord> library{
        macro(
            u"Burst", 1, 3,
            {{50, kA, 0}, {40950, kA, 1}, {0, 0x01D, 0}, {10, 0x130, 0}, {20, 0x15E, 1}, {0, 0x171, 0}, {0, 0x161, 1}}),
        macro(u"\u00e9", 2, 255, {{0, 0x036, 0}}),
    };
    // clang-format off
    const Bytes area = {
        0xAA, 0x55, 72, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, // marker, size, two macros, names included
        20, 0, 62, 0,                                          // where the macros start
        7, 0, 3, 5,                                            // Burst: seven steps, three loops, five name units
        0x05, 0xA0, 2, 0x04,                                   //   A pressed, 50 ms
        0xFF, 0x2F, 2, 0x04,                                   //   A released, 40 950 ms
        0x00, 0xA0, 1, 0x01,                                   //   Ctrl pressed: a modifier bit
        0x01, 0xA0, 2, 0xC0,                                   //   V+ pressed: its device code as a key
        0x02, 0x40, 0x81, 0x00,                                //   Power released: a system step
        0x00, 0x90, 1, 0x01,                                   //   left button pressed: a pointer step
        0x00, 0x10, 5, 0x01,                                   //   wheel up released
        'B', 0, 'u', 0, 'r', 0, 's', 0, 't', 0,                //
        1, 0, 0xFF, 1,                                         // the second: one step, 255 loops, one name unit
        0x00, 0xA0, 1, 0x20,                                   //   Right Shift pressed
        0xE9, 0x00,                                            //   "\u00e9"
    };
    // clang-format on
    kb.keyboard->SetMacroArea(area);

    // Defaults are read first; read-back and the macro capacity check rely on them. 0xFF * 128 is
    // 32 640.
    ASSERT_TRUE(ReadKeyboardDefaults(*kb.link, kb.defaults, kb.prompts));
    EXPECT_EQ(kb.defaults.MacroCapacity(), 0xFF * 128);
    ASSERT_TRUE(LoadFromKeyboard(*kb.context, false));

    for (const Programmed& p : programmed)
        EXPECT_EQ(kb.config.AssignmentAt(1, p.slot), p.expected) << "slot " << p.slot;
    // Slot 0x1E of profile 0 sits on an unchanged factory position and reads as an empty
    // assignment.
    EXPECT_EQ(kb.config.AssignmentAt(0, 0x1E), KeyAssignment{}) << "factory positions read as default";
    // Profile 2 keeps the factory table, yet slot 256 still reads with aux 0x0301, as it does in
    // profile 1.
    EXPECT_EQ(kb.config.AssignmentAt(2, 256).aux, 0x0301);
    {
        // The macro list is read under the model lock.
        std::lock_guard lock(kb.config.ModelLock());
        ASSERT_EQ(kb.config.MacroCount(), 2u);
        EXPECT_EQ(kb.config.Macros()[0].Name(), u"Burst");
        EXPECT_EQ(kb.config.Macros()[1].Name(), u"\u00e9");
        EXPECT_EQ(kb.config.Macros()[1].loopCount, 255);
        // Only the first actionCount steps are compared; the record's remaining action slots are
        // not checked.
        for (std::size_t s = 0; s < library[0].actionCount; ++s)
            EXPECT_EQ(kb.config.Macros()[0].actions[s], library[0].actions[s]) << s;
    }
    // Read-back has written the profile file; it is read with a 16 MiB limit and its header must
    // be valid.
    const auto file = storage::ReadWholeFile(kb.context->profileFile, 1 << 24);
    ASSERT_TRUE(file);
    EXPECT_TRUE(transfer::ProfileHeaderIsValid(*file));

    // Emptying the emulator's macro area and log means whatever area is found after the send, and
    // every logged command, comes from the send alone.
    kb.keyboard->SetMacroArea({});
    kb.keyboard->ClearRequestLog();
    // The send must report 1.
    ASSERT_EQ(TakeSnapshotAndSend(*kb.context, true), 1);
    Bytes resent = factory;
    for (const Programmed& p : programmed)
        StoreAction(resent, p.position, p.resent);
    EXPECT_EQ(kb.keyboard->KeyTable(0), factory);
    EXPECT_EQ(kb.keyboard->KeyTable(1), resent);
    EXPECT_EQ(kb.keyboard->KeyTable(2), factory);
    // The stored area may be longer than what was sent, so only its first area.size() bytes are
    // compared.
    const Bytes stored = kb.keyboard->MacroArea();
    ASSERT_GE(stored.size(), area.size());
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(area.size())), area);

    // Areas and tables go in 56-byte chunks, rounded up: the 72-byte area above takes (72 + 55) /
    // 56 = 2.
    const std::size_t tableChunks = (factory.size() + 55) / 56;
    const std::size_t areaChunks = (area.size() + 55) / 56;
    // Begin once, one macro area write per chunk, one key table write per chunk for each of the
    // three profiles, then End once.
    EXPECT_EQ(commandRuns(*kb.keyboard), (std::vector<std::string>{"1 x1", "10 x" + std::to_string(areaChunks),
                                                                   "8 x" + std::to_string(3 * tableChunks), "2 x1"}));
}

TEST_P(ApplyOnKeyboardTest, ApplyWritesOnlyTheActiveProfile)
{
    EmulatedKeyboard kb(GetParam());
    ASSERT_TRUE(kb.connected);
    ASSERT_TRUE(ReadKeyboardDefaults(*kb.link, kb.defaults, kb.prompts));
    // Profile 2 is the active one, so only its edits should reach the keyboard.
    kb.keyboard->SetActiveProfile(2);
    const Bytes factory = kb.keyboard->DefaultKeyTable();
    kb.config.InstallMacros({macro(u"M", 4, 1, {{10, kA, 0}, {10, kA, 1}})});
    kb.config.SetAssignment(2, 0x1E, {kKindPlayMacro, 0, 4, 0, 0});
    // An edit to inactive profile 0, which Apply must not send.
    kb.config.SetAssignment(0, 0x1E, {kKindDisabled, 0, 0, 0, 0});
    // A one-byte profile file is put in place before Apply.
    ASSERT_TRUE(storage::WriteFileAtomically(kb.context->profileFile, Bytes{0}));
    kb.keyboard->ClearRequestLog();

    EXPECT_TRUE(ApplyChanges(*kb.context));

    Bytes expected = factory;
    // The macro with id 4 is the area's first, so play-macro goes out as {5, 1, 0}; in the
    // read-back test, {5, 1, 1} read as the macro with id 2, the second in its area.
    StoreAction(expected, positionOf(factory, {2, 2, 0x04}), {5, 1, 0});
    EXPECT_EQ(kb.keyboard->KeyTable(2), expected);
    EXPECT_EQ(kb.keyboard->KeyTable(0), factory);
    EXPECT_EQ(kb.keyboard->KeyTable(1), factory);
    // 16 header bytes, a 2-byte start offset, a 4-byte macro header, two 4-byte steps and a 2-byte
    // name give the 32 bytes compared.
    const Bytes area = kb.keyboard->MacroArea();
    // clang-format off
    const Bytes expectedArea = {
        0xAA, 0x55, 32, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, // one macro, names included
        18, 0,                                                 // where it starts
        2, 0, 1, 1,                                            // two steps, one loop, one name unit
        0x01, 0xA0, 2, 0x04,                                   //   A pressed, 10 ms
        0x01, 0x20, 2, 0x04,                                   //   A released, 10 ms
        'M', 0,
    };
    // clang-format on
    EXPECT_EQ(Bytes(area.begin(), area.begin() + 32), expectedArea);
    // A successful Apply leaves nothing marked as changed.
    EXPECT_FALSE(kb.config.IsChanged());
    EXPECT_EQ(
        commandRuns(*kb.keyboard),
        (std::vector<std::string>{"3 x1", "1 x1", "10 x1", "8 x" + std::to_string((factory.size() + 55) / 56), "2 x1"}))
        << "device information (current profile), Begin, macro area, one key table, End";
}

// The desktop program learns of the keyboard from the presence monitor, which records what the keyboard reported
// in the application state. Apply must find the factory key table and the macro capacity there: without them it
// would send no key table (and refuse the macro area).
TEST_P(ApplyOnKeyboardTest, ApplyAfterThePresenceMonitorReportedTheKeyboard)
{
    // The keyboard is not connected here; the presence monitor started below is what connects it
    // and records it in the application state.
    EmulatedKeyboard kb(GetParam(), EmulatedKeyboard::Connection::Later);
    device::AppState state;
    device::test::RecordingEvents events;
    device::test::RecordingPrompts monitorPrompts;
    device::PresenceMonitor monitor(kb.channel, state, events, monitorPrompts);
    monitor.Start();
    ASSERT_TRUE(events.WaitFor("loaded"));
    EXPECT_TRUE(monitorPrompts.Shown().empty());

    kb.keyboard->SetActiveProfile(1);
    const Bytes factory = kb.keyboard->DefaultKeyTable();
    kb.config.InstallMacros({macro(u"M", 4, 1, {{10, kA, 0}, {10, kA, 1}})});
    kb.config.SetAssignment(1, 0x1E, {kKindPlayMacro, 0, 4, 0, 0});
    kb.config.SetAssignment(1, 0x30, {kKindSingleKey, 0, 0x04F, 0, 0}); // B sends Num 1
    ASSERT_TRUE(storage::WriteFileAtomically(kb.context->profileFile, Bytes{0}));
    const std::filesystem::path profileFile = kb.context->profileFile;
    // The context takes the keyboard's defaults from the monitor's state instead of kb.defaults,
    // so Apply must find the factory table and capacity there.
    DeviceImageContext context{kb.config, *kb.link, state.Keyboard(), kb.prompts, kb.texts, profileFile, {}, {}};
    kb.keyboard->ClearRequestLog();

    EXPECT_TRUE(ApplyChanges(context));
    monitor.Stop();

    Bytes expected = factory;
    StoreAction(expected, positionOf(factory, {2, 2, 0x04}), {5, 1, 0});
    // B's factory position gets {2, 2, 0x59}, the device action that read back as single key 0x04F
    // in the read-back test.
    StoreAction(expected, positionOf(factory, {2, 2, 0x05}), {2, 2, 0x59});
    EXPECT_EQ(kb.keyboard->KeyTable(1), expected);
    EXPECT_EQ(kb.keyboard->KeyTable(0), factory);
    const Bytes area = kb.keyboard->MacroArea();
    // Size 32, as in the previous test, where the same macro with its one-unit name was sent.
    EXPECT_EQ(Bytes(area.begin(), area.begin() + 4), (Bytes{0xAA, 0x55, 32, 0})) << "sent with the name";
    // The log holds no entry that the "show" filter keeps.
    EXPECT_EQ(Filtered(kb.log, {"show"}), EventLog{});
    EXPECT_FALSE(kb.config.IsChanged());
}

TEST_P(ApplyOnKeyboardTest, RestoreSendsAllThreeProfiles)
{
    EmulatedKeyboard kb(GetParam());
    ASSERT_TRUE(kb.connected);
    ASSERT_TRUE(ReadKeyboardDefaults(*kb.link, kb.defaults, kb.prompts));
    const Bytes factory = kb.keyboard->DefaultKeyTable();
    // A's factory position, the entry each profile of the export maps differently.
    const std::size_t a = positionOf(factory, {2, 2, 0x04});

    // An export in which each profile maps A differently.
    {
        WorkingConfig source;
        source.InstallEmptyConfig();
        source.SetAssignment(0, 0x1E, {kKindSingleKey, 0, 0x030, 0, 0});
        source.SetAssignment(1, 0x1E, {kKindMultimedia, 0, 7, 0, 0});
        source.SetAssignment(2, 0x1E, {kKindLaunchProgram, 0, 0, 0, 0}, u"/usr/bin/true");
        ASSERT_TRUE(transfer::WriteProfileFile(source, kb.root / "export.kvp", true));
    }
    ASSERT_TRUE(storage::WriteFileAtomically(kb.context->profileFile, Bytes{0}));
    // The working configuration is marked changed before the restore; the test expects it unmarked
    // afterwards.
    kb.config.MarkChanged();
    int refreshed = 0;
    // The restore's send step does a full snapshot-and-send; its refresh step only counts its
    // calls.
    transfer::RestoreActions actions{[&] { return TakeSnapshotAndSend(*kb.context, true); }, [&] { ++refreshed; }};

    EXPECT_TRUE(
        transfer::RestoreFromFile(kb.config, kb.root / "export.kvp", kb.context->profileFile, kb.prompts, actions));

    // The launch-program assignment in profile 2 is sent as A's factory action, {2, 2, 0x04}.
    const DeviceKeyAction expected[] = {{2, 2, 0x05}, {3, 0xE2, 0x00}, {2, 2, 0x04}}; // B, Mute, program: default
    for (int p = 0; p < 3; ++p) {
        Bytes table = factory;
        StoreAction(table, a, expected[p]);
        EXPECT_EQ(kb.keyboard->KeyTable(p), table) << "profile " << p;
    }
    const Bytes stored = kb.keyboard->MacroArea();
    // The export has no macros: a 16-byte header with size 16 and a zero macro count.
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 16),
              (Bytes{0xAA, 0x55, 16, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(refreshed, 1);
    EXPECT_FALSE(kb.config.IsChanged());
}

// ---- unplugging --------------------------------------------------------------------------------------------

// Forwards to the keyboard, unplugging it just before a chosen command.
class UnpluggingLink : public device::CommandLink {
public:
    // Forwards every call to inner; calls routed through at() may unplug the emulator first.
    UnpluggingLink(device::CommandLink& inner, emulator::Emulator& keyboard, std::string before)
        : m_inner(inner), m_keyboard(keyboard), m_before(std::move(before))
    {}
    bool IsConnected() const override { return m_inner.IsConnected(); }
    int KeyCount() const override { return m_inner.KeyCount(); }
    int KeyTableSize() const override { return m_inner.KeyTableSize(); }
    int Begin() override
    {
        return at("Begin", [&] { return m_inner.Begin(); });
    }
    int End() override
    {
        return at("End", [&] { return m_inner.End(); });
    }
    int ReadDeviceInfo(std::array<std::uint8_t, 44>& b) override
    {
        return at("ReadDeviceInfo", [&] { return m_inner.ReadDeviceInfo(b); });
    }
    // Device info writes, lighting, the default key table and key colours bypass at() and never
    // unplug.
    int WriteDeviceInfo(const std::array<std::uint8_t, 44>& b) override { return m_inner.WriteDeviceInfo(b); }
    int ReadLightingBytes(std::span<std::uint8_t, 56> o, int l, int a) override
    {
        return m_inner.ReadLightingBytes(o, l, a);
    }
    int WriteLightingBytes(std::span<const std::uint8_t> d, int a) override { return m_inner.WriteLightingBytes(d, a); }
    int ReadKeyTable(std::span<std::uint8_t> o, int p) override
    {
        // The profile number is part of the name, so "ReadKeyTable 2" unplugs only before profile
        // 2 is read.
        return at("ReadKeyTable " + std::to_string(p), [&] { return m_inner.ReadKeyTable(o, p); });
    }
    int WriteKeyTable(std::span<const std::uint8_t> t, int p) override
    {
        return at("WriteKeyTable", [&] { return m_inner.WriteKeyTable(t, p); });
    }
    int ReadMacroArea(std::span<std::uint8_t> o) override
    {
        return at("ReadMacroArea", [&] { return m_inner.ReadMacroArea(o); });
    }
    int WriteMacroArea(std::span<const std::uint8_t> a) override
    {
        return at("WriteMacroArea", [&] { return m_inner.WriteMacroArea(a); });
    }
    int ReadDefaultKeyTable(std::span<std::uint8_t> o) override { return m_inner.ReadDefaultKeyTable(o); }
    int WriteKeyColours(std::span<const std::uint8_t> d, int k) override { return m_inner.WriteKeyColours(d, k); }

private:
    // Unplugs only while the keyboard is still plugged, so only the first matching call unplugs;
    // later calls reach an already unplugged keyboard.
    template <typename F> int at(const std::string& name, F&& call)
    {
        if (name == m_before && m_keyboard.IsPlugged())
            m_keyboard.Unplug();
        return call();
    }
    device::CommandLink& m_inner;
    emulator::Emulator& m_keyboard;
    std::string m_before;
};

TEST(UnplugTest, ApplyFailsCleanlyWhereverTheKeyboardGoes)
{
    // Each stage gets a fresh keyboard and configuration.
    for (const char* before : {"Begin", "WriteMacroArea", "WriteKeyTable", "End"}) {
        EmulatedKeyboard kb;
        ASSERT_TRUE(kb.connected);
        ASSERT_TRUE(ReadKeyboardDefaults(*kb.link, kb.defaults, kb.prompts));
        UnpluggingLink link(*kb.link, *kb.keyboard, before);
        // Same context as the keyboard's own, except that commands pass through the unplugging
        // link.
        DeviceImageContext context{kb.config, link, kb.defaults, kb.prompts, kb.texts, kb.context->profileFile, {}, {}};
        kb.config.InstallMacros({macro(u"M", 1, 1, {{10, kA, 0}})});
        kb.config.SetAssignment(0, 0x1E, {kKindPlayMacro, 0, 1, 0, 0});
        ASSERT_TRUE(storage::WriteFileAtomically(kb.context->profileFile, Bytes{0}));
        // The configuration's current profile is forgotten and profile 0 is made active on the
        // keyboard before Apply.
        kb.config.ForgetCurrentProfile();
        kb.keyboard->SetActiveProfile(0);

        const bool applied = ApplyChanges(context);

        // Unplugged before End, every write made it: End's result is not part of the Apply.
        EXPECT_EQ(applied, std::string(before) == "End") << before;
        // A failed Apply leaves the configuration marked as changed, with the edit and the macro
        // kept.
        EXPECT_EQ(kb.config.IsChanged(), !applied) << before;
        EXPECT_EQ(kb.config.AssignmentAt(0, 0x1E), (KeyAssignment{kKindPlayMacro, 0, 1, 0, 0})) << before;
        EXPECT_EQ(kb.config.MacroCount(), 1u);
        // The profile file holds the working configuration.
        const auto file = storage::ReadWholeFile(kb.context->profileFile, 1 << 24);
        ASSERT_TRUE(file) << before;
        // The file holds the header part up to the macros and exactly one macro record.
        EXPECT_EQ(file->size(), kFileMacrosAt + kFileMacroSize) << before;
        EXPECT_EQ(FileRecord(*file, 0, 0x1E), RecordBytes(kKindPlayMacro, 0, 1)) << before;
        EXPECT_EQ(BytesAt(*file, kFileMacrosAt, 4), (Bytes{'M', 0, 0, 0})) << before;
    }
}

TEST(UnplugTest, ReadBackInterruptedKeepsTheProfileFile)
{
    // Each stage unplugs before a different read of the read-back: the first key table, the last
    // one, or the macro area.
    for (const char* before : {"ReadKeyTable 0", "ReadKeyTable 2", "ReadMacroArea"}) {
        EmulatedKeyboard kb;
        ASSERT_TRUE(kb.connected);
        ASSERT_TRUE(ReadKeyboardDefaults(*kb.link, kb.defaults, kb.prompts));
        UnpluggingLink link(*kb.link, *kb.keyboard, before);
        DeviceImageContext context{kb.config, link, kb.defaults, kb.prompts, kb.texts, kb.context->profileFile, {}, {}};
        // Known contents, so the checks below can see the failed read-back left the file alone.
        ASSERT_TRUE(storage::WriteFileAtomically(kb.context->profileFile, Bytes{1, 2, 3}));

        EXPECT_FALSE(LoadFromKeyboard(context, false)) << before;

        // The file is re-read with a 100-byte limit and must still be the three bytes written
        // above.
        EXPECT_EQ(storage::ReadWholeFile(kb.context->profileFile, 100), (Bytes{1, 2, 3})) << before;
        // The configuration keeps its block and gains no macros.
        EXPECT_TRUE(kb.config.HasBlock()) << before;
        EXPECT_EQ(kb.config.MacroCount(), 0u) << before;
    }
}

// The keyboard goes away at an arbitrary moment of a long Apply (a full macro area is some 590 exchanges).
TEST(UnplugTest, UnplugFromAnotherThreadDuringALongApply)
{
    EmulatedKeyboard kb;
    ASSERT_TRUE(kb.connected);
    ASSERT_TRUE(ReadKeyboardDefaults(*kb.link, kb.defaults, kb.prompts));
    std::vector<model::MacroRecord> library;
    // Eight macros of 1000 steps each make the macro area long, so there is time to unplug
    // mid-write.
    for (std::uint16_t id = 1; id <= 8; ++id) {
        std::vector<model::MacroAction> steps(1000, model::MacroAction{10, kA, 0});
        library.push_back(macro(u"M", id, 1, steps));
    }
    kb.config.InstallMacros(library);
    kb.config.MarkChanged();
    ASSERT_TRUE(storage::WriteFileAtomically(kb.context->profileFile, Bytes{0}));
    kb.keyboard->ClearRequestLog();

    // Waits for 100 logged requests, or 20 seconds at most, and then unplugs either way.
    std::thread unplugger([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (kb.keyboard->RequestLog().size() < 100 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kb.keyboard->Unplug();
    });
    const bool applied = ApplyChanges(*kb.context);
    unplugger.join();

    EXPECT_FALSE(applied);
    // The configuration is still marked changed and the profile file still holds all eight macros.
    EXPECT_TRUE(kb.config.IsChanged());
    EXPECT_EQ(kb.config.MacroCount(), 8u);
    const auto file = storage::ReadWholeFile(kb.context->profileFile, 1 << 24);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), kFileMacrosAt + 8 * kFileMacroSize);
    // Offset 506 of the eighth record: id 8 and count 1000 (0x03E8), both little-endian.
    EXPECT_EQ(BytesAt(*file, kFileMacrosAt + 7 * kFileMacroSize + 506, 4), (Bytes{8, 0, 0xE8, 0x03}))
        << "the last macro: id 8, 1000 actions";
}

// Edits, Apply and the reads of a connection from different threads, each taking its locks in the order model,
// send, device.
TEST(ConcurrencyTest, ApplyEditsAndConnectionReadsInterleave)
{
    // The editor, the monitor and this thread all share the one emulated keyboard and
    // configuration.
    EmulatedKeyboard kb;
    ASSERT_TRUE(kb.connected);
    ASSERT_TRUE(ReadKeyboardDefaults(*kb.link, kb.defaults, kb.prompts));
    std::atomic<bool> stop{false};
    std::thread editor([&] {
        std::uint32_t value = 0;
        while (!stop.load()) {
            // Cycles slot 0x1E of profile 0 through keyboard functions 0 to 10.
            kb.config.SetAssignment(0, 0x1E, {kKindKeyboardFunction, 0, value++ % 11, 0, 0});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread monitor([&] {
        while (!stop.load()) {
            ReadKeyboardDefaults(*kb.link, kb.defaults, kb.prompts);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Results under contention are not checked: on a busy machine an answer may come too late.
    for (int i = 0; i < 5; ++i)
        TakeSnapshotAndSend(*kb.context, false);
    stop.store(true);
    editor.join();
    monitor.join();

    // With the other threads stopped, a last edit and send must give a known result: function 7
    // goes out as {5, 5, 7}, as function 3 went out as {5, 5, 3} in the read-back test.
    kb.config.SetAssignment(0, 0x1E, {kKindKeyboardFunction, 0, 7, 0, 0});
    ASSERT_EQ(TakeSnapshotAndSend(*kb.context, false), 1);
    const DeviceKeyAction sent =
        *ActionAt(kb.keyboard->KeyTable(0), positionOf(kb.keyboard->DefaultKeyTable(), {2, 2, 0x04}));
    EXPECT_EQ(sent, (DeviceKeyAction{5, 5, 7}));
}

} // namespace
} // namespace keyvane::model
