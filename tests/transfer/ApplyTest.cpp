/*
 * Checks the send and read-back paths between a WorkingConfig and a keyboard simulated by
 * MemoryKeyboard. Apply takes a snapshot of the working configuration, saves it to an existing
 * profile file, and sends the macro area followed by one 378-byte key table per profile sent. Its
 * three steps PrepareApply, SendApplySnapshot and FinishApply run in that order, passing the
 * ticket from the first step on. Every fake logs to one shared EventLog, and tests compare
 * filtered logs to see which reads, writes, prompts and progress calls happened and in what order.
 * Read-back goes the other way, rebuilding the configuration and the profile file from device
 * info, key tables and the macro area.
 */
#include "transfer/ApplyCommand.h"
#include "transfer/ImageSender.h"
#include "model/KeyTableImage.h"
#include "device/KeyboardDefaults.h"
#include "transfer/KeyboardReadBack.h"
#include "model/MacroArea.h"
#include "model/WorkingConfig.h"

#include "model/ByteOrder.h"
#include "model/ImageFakes.h"
#include "model/KeyCatalogue.h"
#include "storage/AtomicFile.h"
#include "transfer/ProfileFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace keyvane::transfer {

using namespace keyvane::model;
using device::KeyboardDefaults;

using transfer::ApplyChanges;
using device::DefaultKeyTable;
using transfer::LoadFromKeyboard;
using transfer::ReadBackNotes;
using device::ReadKeyboardDefaults;
using transfer::ReadKeyboardImage;
using transfer::ReadKeyboardToFile;
using transfer::ResetToDefault;
using transfer::TakeSnapshotAndSend;
namespace {

using namespace keyvane::model::testing;
using Bytes = std::vector<std::uint8_t>;

// Key codes used as assignment slots through SlotOfCode, and directly as macro step keys and
// assignment targets.
constexpr KeyCode kA = 0x01E;
constexpr KeyCode kB = 0x030;
constexpr KeyCode kOne = 0x002;
constexpr KeyCode kTwo = 0x003;
constexpr KeyCode kThree = 0x004;
constexpr KeyCode kLeftShift = 0x02A;
constexpr KeyCode kNumOne = 0x04F;
constexpr KeyCode kVolumeUp = 0x130;
constexpr KeyCode kPower = 0x15E;

// A small factory key table: A, B, G1, Left Shift, 1, 2, 3, then positions that name no key.
Bytes factoryTable()
{
    // 378 bytes hold 126 three-byte actions. Only the first seven are filled, and the rest stay
    // zero.
    Bytes table(378, 0);
    const Bytes head = {2, 2, 0x04, 2, 2, 0x05, 6, 0xA2, 1, 2, 1, 0x02, 2, 2, 0x1E, 2, 2, 0x1F, 2, 2, 0x20};
    std::copy(head.begin(), head.end(), table.begin());
    return table;
}

// `table` with the three bytes at each of the given positions replaced.
Bytes withActions(Bytes table, std::initializer_list<std::pair<std::size_t, std::array<std::uint8_t, 3>>> actions)
{
    // Position p starts at byte 3 * p, so {1, {5, 5, 4}} overwrites bytes 3 to 5.
    for (const auto& [position, action] : actions)
        std::copy(action.begin(), action.end(), table.begin() + static_cast<std::ptrdiff_t>(3 * position));
    return table;
}

model::MacroRecord macro(std::u16string_view name, std::uint16_t id, std::uint8_t loops,
                         std::initializer_list<model::MacroAction> steps)
{
    // actionCount is set from the list, so only the copied steps count. fresh is cleared to 0,
    // which appears in the file record checked by ApplySendsTheCurrentProfileAndTheWholeLibrary.
    model::MacroRecord record = model::NewMacroRecord(name, id);
    record.fresh = 0;
    record.loopCount = loops;
    record.actionCount = static_cast<std::uint16_t>(steps.size());
    std::copy(steps.begin(), steps.end(), record.actions.begin());
    return record;
}

// "Go" (id 5, looped three times) and "Hi" (id 2): delays of 50 ms, the largest one and one that does not fit
// twelve bits, a modifier, a keypad key and a consumer key.
std::vector<model::MacroRecord> exampleLibrary()
{
    // 40950 ms is 4095 ticks of 10 ms, the largest delay that fits. 40960 would need 4096 ticks
    // and is cut to 0 in the area (see kAreaWithNames).
    return {macro(u"Go", 5, 3, {{50, kA, kStepPress}, {40950, kLeftShift, kStepRelease}, {40960, kNumOne, kStepPress}}),
            macro(u"Hi", 2, 1, {{0, kVolumeUp, kStepPress}})};
}

// The example library's macro area, with the names and without them.
// clang-format off
const Bytes kAreaWithNames = {
    0xAA, 0x55, 52, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, // marker, size, two macros, names included
    20, 0, 40, 0,                                          // where the macros start
    3, 0, 3, 2,                                            // Go: three steps, three loops, two name units
    0x05, 0xA0, 2, 0x04,                                   //   A pressed, then 5 x 10 ms
    0xFF, 0x2F, 1, 0x02,                                   //   Left Shift released, then 4095 x 10 ms
    0x00, 0xA0, 2, 0x59,                                   //   Num 1 pressed, 40 960 ms cut to 0
    'G', 0, 'o', 0,                                        //
    1, 0, 1, 2,                                            // Hi: one step, one loop, two name units
    0x00, 0xA0, 2, 0xC0,                                   //   V+ pressed: a keyboard step with its device code
    'H', 0, 'i', 0,                                        //
};
// The same macros without names. Each macro loses its four name bytes, so the size drops from 52
// to 44 and the offset of Hi drops from 40 to 36.
const Bytes kAreaWithoutNames = {
    0xAA, 0x55, 44, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    20, 0, 36, 0,                                          //
    3, 0, 3, 0, 0x05, 0xA0, 2, 0x04, 0xFF, 0x2F, 1, 0x02, 0x00, 0xA0, 2, 0x59, //
    1, 0, 1, 0, 0x00, 0xA0, 2, 0xC0,                       //
};
// clang-format on

class RecordingProgress : public ApplyProgress {
public:
    // Logs the progress callbacks into the same EventLog as the keyboard, so their order relative
    // to the writes can be checked.
    explicit RecordingProgress(EventLog& log) : m_log(log) {}
    void ApplyStarted() override { m_log.push_back("progress show"); }
    void ApplyFinished() override { m_log.push_back("progress hide"); }

private:
    EventLog& m_log;
};

class ApplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh temporary folder per test keeps the profile files of different tests apart.
        // TearDown removes it.
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-apply-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        context.profileFile = folder / "$Profile0";
        config.InstallEmptyConfig();
        // The keyboard's factory table and the one already held by KeyboardDefaults are the same.
        // The capacity of 32640 is far above the 52 bytes of the example library.
        keyboard.defaultTable = factoryTable();
        defaults.SetDefaultKeyTable(factoryTable());
        defaults.SetMacroCapacity(32640);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The example library, and assignments in every profile.
    void fillConfig()
    {
        config.InstallMacros(exampleLibrary());
        // Profile 0 disables A, profile 1 uses each assignment kind the table encodes, and profile
        // 2 stops macros on B. Slot 256 is addressed directly and is G1, as expectedTable shows.
        config.SetAssignment(0, SlotOfCode(kA), {kKindDisabled, 0, 0, 0, 0});
        config.SetAssignment(1, SlotOfCode(kA), {kKindPlayMacro, 0, 2, 0, 0});
        config.SetAssignment(1, SlotOfCode(kB), {kKindKeyboardFunction, 0, 4, 0, 0});
        config.SetAssignment(1, 256, {kKindSingleKey, 0x0301, kLeftShift, 0, 0});
        config.SetAssignment(1, SlotOfCode(kOne), {kKindSingleKey, 0, kNumOne, 0, 0});
        config.SetAssignment(1, SlotOfCode(kTwo), {kKindSingleKey, 0, kVolumeUp, 0, 0});
        config.SetAssignment(1, SlotOfCode(kThree), {kKindSingleKey, 0, kPower, 0, 0});
        config.SetAssignment(2, SlotOfCode(kB), {kKindStopMacro, 0, 0, 0, 0});
    }

    // What fillConfig sends for each profile.
    static Bytes expectedTable(int profile)
    {
        // Each case starts from the factory table and changes only the positions its profile
        // assigns. In profile 1, macro id 2 becomes index 1 because it is the second macro of the
        // library.
        switch (profile) {
        case 0:
            return withActions(factoryTable(), {{0, {0, 0, 0}}});
        case 1:
            return withActions(factoryTable(), {
                                                   {0, {5, 1, 1}},    // macro id 2 is second in the library
                                                   {1, {5, 5, 4}},    // keyboard function 4
                                                   {2, {2, 1, 0x02}}, // G1 as Left Shift
                                                   {4, {2, 2, 0x59}}, // Num 1
                                                   {5, {2, 2, 0xC0}}, // V+: its device code as a keyboard usage
                                                   {6, {2, 2, 0x00}}, // Power: not on the keyboard page
                                               });
        default:
            return withActions(factoryTable(), {{1, {5, 2, 0}}});
        }
    }

    // Keeps only sends, prompts and progress and drops the reads, so the expected lists stay
    // short.
    EventLog sends() const { return Filtered(log, {"Begin", "End", "Write", "show", "progress"}); }

    std::filesystem::path folder;
    EventLog log;
    MemoryKeyboard keyboard{log};
    LoggedPrompts prompts{log};
    TableTexts texts;
    KeyboardDefaults defaults;
    WorkingConfig config{&keyboard};
    // The context refers to the fixture's parts. profileFile is set in SetUp, and refreshView is
    // set by one read-back test.
    DeviceImageContext context{config, keyboard, defaults, prompts, texts, {}, {}, {}};
};

TEST_F(ApplyTest, ApplySendsTheCurrentProfileAndTheWholeLibrary)
{
    fillConfig();
    // info[10] gives the current profile, so only table 1 is sent.
    keyboard.info[10] = 1;
    RecordingProgress progress(log);
    // The profile file must already exist: Apply overwrites it but never creates it (see
    // FailuresLeaveTheConfigurationChanged).
    ASSERT_TRUE(storage::WriteFileAtomically(context.profileFile, Bytes{1, 2, 3}));

    EXPECT_TRUE(ApplyChanges(context, &progress));

    EXPECT_EQ(sends(),
              (EventLog{"progress show", "Begin", "WriteMacroArea 52", "WriteKeyTable 1", "End", "progress hide"}));
    // The capacity is large enough, so names are included.
    EXPECT_EQ(keyboard.macroArea, kAreaWithNames);
    EXPECT_EQ(keyboard.tables[1], expectedTable(1));
    EXPECT_EQ(keyboard.tables[0], Bytes(378, 0)) << "other profiles are not written";
    EXPECT_EQ(keyboard.tables[2], Bytes(378, 0));
    // A complete send clears the changed flag.
    EXPECT_FALSE(config.IsChanged());

    // The profile file holds the configuration that was sent.
    const auto file = storage::ReadWholeFile(context.profileFile, 1 << 24);
    ASSERT_TRUE(file);
    // The file size is the fixed part up to kFileMacrosAt plus one kFileMacroSize record per
    // macro.
    ASSERT_EQ(file->size(), kFileMacrosAt + 2 * kFileMacroSize);
    EXPECT_EQ(BytesAt(*file, 0, 20),
              (Bytes{0x46, 0x44, 32, 0, 3, 0, 1, 0, 0x40, 0x7E, 0x01, 0, 0x00, 0x08, 2, 0, 0, 0, 0, 0}))
        << "magic, header size, version, 1, total size 97 856, 2048 records, two macros, no texts";
    EXPECT_EQ(FileRecord(*file, 1, SlotOfCode(kA)), RecordBytes(kKindPlayMacro, 0, 2));
    EXPECT_EQ(FileRecord(*file, 1, 256), RecordBytes(kKindSingleKey, 0x0301, kLeftShift));
    EXPECT_EQ(FileRecord(*file, 2, SlotOfCode(kB)), RecordBytes(kKindStopMacro, 0, 0));
    // Each macro record starts with its UTF-16 name, padded with zeros.
    EXPECT_EQ(BytesAt(*file, kFileMacrosAt, 6), (Bytes{'G', 0, 'o', 0, 0, 0}));
    EXPECT_EQ(BytesAt(*file, kFileMacrosAt + 500, 20),
              (Bytes{3, 0, 0, 0, 0, 0, 5, 0, 3, 0, 0, 0, 50, 0, 0, 0, 0x1E, 0, 0, 0}))
        << "loop count, fresh flag, id 5, three actions, then A pressed with 50 ms";
    EXPECT_EQ(BytesAt(*file, kFileMacrosAt + kFileMacroSize, 6), (Bytes{'H', 0, 'i', 0, 0, 0}));
}

TEST_F(ApplyTest, AllProfilesSendsThreeTablesInOrder)
{
    fillConfig();
    log.clear();
    // With true, the tables of all three profiles follow the macro area in order, and the return
    // of 1 reports that the send went through.
    EXPECT_EQ(TakeSnapshotAndSend(context, true), 1);
    EXPECT_EQ(Filtered(log, {"Begin", "End", "Write"}),
              (EventLog{"Begin", "WriteMacroArea 52", "WriteKeyTable 0", "WriteKeyTable 1", "WriteKeyTable 2", "End"}));
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(keyboard.tables[p], expectedTable(p)) << p;
}

TEST_F(ApplyTest, MacroCapacityDecidesNamesOrNothing)
{
    fillConfig();
    // Go: 4 + 3 x 4 bytes, two name units; Hi: 4 + 4 bytes, two name units; 16 + 2 x 2 for header and offsets.
    const int minimum = 44;
    const int full = 52;
    struct Case {
        int capacity;
        EventLog expected;
        Bytes area; // what the keyboard holds afterwards
    };
    const std::string bare = "WriteMacroArea 44";
    const std::string named = "WriteMacroArea 52";
    // Below 44 bytes nothing is sent and the user is told the macros are too long. From 44 to 51
    // bytes the area goes without names, with a warning. From 52 bytes names are included and no
    // warning is shown.
    const Case cases[] = {
        {0, {"show EXTRA_MACRO_TOO_LONG"}, {}},
        {minimum - 1, {"show EXTRA_MACRO_TOO_LONG"}, {}},
        {minimum, {"Begin", bare, "WriteKeyTable 0", "End", "show EXTRA_PROFILE_SPACE_TIGHT"}, kAreaWithoutNames},
        {full - 1, {"Begin", bare, "WriteKeyTable 0", "End", "show EXTRA_PROFILE_SPACE_TIGHT"}, kAreaWithoutNames},
        {full, {"Begin", named, "WriteKeyTable 0", "End"}, kAreaWithNames},
    };
    for (const Case& c : cases) {
        defaults.SetMacroCapacity(c.capacity);
        // The area is cleared before each case, so a refused send shows as an empty area.
        keyboard.macroArea.clear();
        log.clear();
        TakeSnapshotAndSend(context, false);
        EXPECT_EQ(sends(), c.expected) << "capacity " << c.capacity;
        EXPECT_EQ(keyboard.macroArea, c.area) << "capacity " << c.capacity;
    }
}

TEST_F(ApplyTest, CapacityZeroRefusesEvenAnEmptyLibrary)
{
    // With capacity 0 even the 16-byte area of an empty library does not fit, so Apply fails and
    // the changes stay pending.
    defaults.SetMacroCapacity(0);
    config.MarkChanged();
    EXPECT_FALSE(ApplyChanges(context));
    EXPECT_EQ(sends(), EventLog{"show EXTRA_MACRO_TOO_LONG"});
    EXPECT_TRUE(config.IsChanged());
}

TEST_F(ApplyTest, EmptyLibrarySendsTheSixteenByteArea)
{
    config.MarkChanged();
    ASSERT_TRUE(storage::WriteFileAtomically(context.profileFile, Bytes{0}));
    EXPECT_TRUE(ApplyChanges(context));
    // An empty library still sends the marker, the size 16 and the rest of the header, with no
    // offsets after it.
    EXPECT_EQ(keyboard.macroArea, (Bytes{0xAA, 0x55, 16, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ApplyTest, FailuresLeaveTheConfigurationChanged)
{
    struct Case {
        const char* name;
        bool profileFileExists;
        int macroAreaResult;
        int keyTableResult;
        bool expectApplied;
    };
    // Apply succeeds only when the profile file is saved and both writes return 1. Results of 0 or
    // below count as failure, yet the key table is still sent in every case.
    const Case cases[] = {
        {"everything written", true, 1, 1, true},
        {"profile file missing: still sent, not created", false, 1, 1, false},
        {"key table refused", true, 1, -102, false},
        {"macro area refused", true, -103, 1, false},
        {"keyboard gone", true, 0, 0, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(context.profileFile);
        if (c.profileFileExists) {
            ASSERT_TRUE(storage::WriteFileAtomically(context.profileFile, Bytes{0}));
        }
        keyboard.macroAreaWriteResult = c.macroAreaResult;
        // No current profile is set in these cases, so table 0 is the one sent and only its result
        // matters.
        keyboard.keyTableWriteResult[0] = c.keyTableResult;
        fillConfig();
        log.clear();
        EXPECT_EQ(ApplyChanges(context), c.expectApplied) << c.name;
        EXPECT_EQ(config.IsChanged(), !c.expectApplied) << c.name;
        EXPECT_EQ(Filtered(log, {"WriteKeyTable"}), EventLog{"WriteKeyTable 0"}) << c.name;
        EXPECT_EQ(std::filesystem::exists(context.profileFile), c.profileFileExists) << c.name;
    }
}

TEST_F(ApplyTest, WithoutProfileOrFactoryTableNoKeyTableIsSent)
{
    struct Case {
        const char* name;
        bool profileReadable;
        bool factoryTableRead;
    };
    const Case cases[] = {
        {"current profile unreadable", false, true},
        {"no factory key table read from the keyboard yet", true, false},
    };
    for (const Case& c : cases) {
        KeyboardDefaults local;
        local.SetMacroCapacity(32640);
        if (c.factoryTableRead)
            local.SetDefaultKeyTable(factoryTable());
        // A local context with its own defaults, so that a missing factory table leaves the
        // fixture's defaults untouched.
        DeviceImageContext localContext{config, keyboard, local, prompts, texts, context.profileFile, {}, {}};
        // With infoResult 0 the device info read fails. ForgetCurrentProfile drops any profile
        // remembered from before, so that read decides.
        keyboard.infoResult = c.profileReadable ? 1 : 0;
        config.ForgetCurrentProfile();
        ASSERT_TRUE(storage::WriteFileAtomically(context.profileFile, Bytes{0}));
        fillConfig();
        log.clear();
        EXPECT_FALSE(ApplyChanges(localContext)) << c.name;
        // The macro area is still sent. Without a profile number or a factory table to start from,
        // no key table is sent and Apply fails.
        EXPECT_EQ(Filtered(log, {"Begin", "End", "Write"}), (EventLog{"Begin", "WriteMacroArea 52", "End"})) << c.name;
        EXPECT_TRUE(config.IsChanged()) << c.name;
        EXPECT_EQ(keyboard.tables[0], Bytes(378, 0)) << c.name;
    }
}

TEST_F(ApplyTest, WithoutChangesNothingIsSavedOrSent)
{
    RecordingProgress progress(log);
    config.MarkUnchanged();
    // Without changes Apply returns false at once, and only the progress show and hide are logged.
    EXPECT_FALSE(ApplyChanges(context, &progress));
    EXPECT_EQ(sends(), (EventLog{"progress show", "progress hide"}));
}

TEST_F(ApplyTest, ResetToDefaultAsksThenResetsAndApplies)
{
    fillConfig();
    keyboard.info[10] = 1;
    config.MarkUnchanged();
    ASSERT_TRUE(storage::WriteFileAtomically(context.profileFile, Bytes{0}));

    // The first answer is no, so nothing is reset, written or called back.
    prompts.answers = {false};
    EXPECT_FALSE(ResetToDefault(context, [&] { log.push_back("after reset"); }));
    EXPECT_EQ(config.AssignmentAt(1, SlotOfCode(kA)).kind, kKindPlayMacro);
    EXPECT_EQ(Filtered(log, {"Write", "after"}), EventLog{});

    prompts.answers = {true};
    log.clear();
    // After yes, only the current profile 1 is reset, including its G1 slot 256. The callback runs
    // before anything is sent, and the reset configuration is then sent and applied.
    EXPECT_TRUE(ResetToDefault(context, [&] { log.push_back("after reset"); }));
    EXPECT_EQ(config.AssignmentAt(1, SlotOfCode(kA)), KeyAssignment{});
    EXPECT_EQ(config.AssignmentAt(1, 256), KeyAssignment{}) << "G1 of bank A is reset";
    EXPECT_EQ(config.AssignmentAt(2, SlotOfCode(kB)).kind, kKindStopMacro) << "other profiles stay";
    EXPECT_EQ(Filtered(log, {"ask", "Write", "after"}),
              (EventLog{"ask MAIN_PROMPT_DEFAULT", "after reset", "WriteMacroArea 52", "WriteKeyTable 1"}));
    // A reset profile sends the factory table unchanged.
    EXPECT_EQ(keyboard.tables[1], factoryTable());
    EXPECT_FALSE(config.IsChanged());
}

// Apply in its three steps, as a window that sends on another thread runs it: the edit made between the snapshot
// and the end of the send is not sent, and stays pending.
TEST_F(ApplyTest, AnEditDuringTheSendStaysPending)
{
    fillConfig();
    keyboard.info[10] = 1;
    ASSERT_TRUE(storage::WriteFileAtomically(context.profileFile, Bytes{0}));

    // PrepareApply saves the profile file and takes the snapshot without sending anything.
    // pending, saved and snapshot record which of these happened.
    const ApplyTicket ticket = PrepareApply(context);
    ASSERT_TRUE(ticket.pending);
    EXPECT_TRUE(ticket.saved);
    EXPECT_TRUE(ticket.snapshot);
    EXPECT_EQ(sends(), EventLog{}) << "the first step only saves and takes the snapshot";
    // This edit comes after the snapshot, so it is not part of what SendApplySnapshot sends.
    config.SetAssignment(1, SlotOfCode(kB), {kKindDisabled, 0, 0, 0, 0});
    EXPECT_EQ(SendApplySnapshot(context, ticket), 1);
    // FinishApply succeeds because the snapshot was saved and sent, yet it keeps the changed flag
    // because the configuration moved on after the snapshot.
    EXPECT_TRUE(FinishApply(config, ticket, 1)) << "the snapshot was saved and sent";

    EXPECT_EQ(keyboard.tables[1], expectedTable(1)) << "the keyboard got the snapshot, not the later edit";
    EXPECT_TRUE(config.IsChanged()) << "the edit is still to be sent";

    // The next Apply sends it.
    EXPECT_TRUE(ApplyChanges(context));
    EXPECT_FALSE(config.IsChanged());
    // The second Apply sends the later edit: position 1, B, is now disabled.
    EXPECT_EQ(keyboard.tables[1], withActions(expectedTable(1), {{1, {0, 0, 0}}}));
}

TEST_F(ApplyTest, TheStepsOfAnApplyThatCannotSucceed)
{
    struct Case {
        const char* name;
        bool changes;
        bool profileFile;
        bool block;
        int sendResult; // what the keyboard makes of the send
        bool expectPending;
        bool expectSent; // anything written
        bool expectApplied;
    };
    // pending means there were changes to apply. Without the working block no snapshot is taken
    // and nothing is sent. No step ever creates the profile file.
    const Case cases[] = {
        {"no unsent changes: nothing saved or sent", false, true, true, 1, false, false, false},
        {"no profile file: sent, but stays changed", true, false, true, 1, true, true, false},
        {"no working block: no snapshot, nothing sent", true, true, false, 1, true, false, false},
        {"key table refused", true, true, true, -102, true, true, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(context.profileFile);
        if (c.profileFile) {
            ASSERT_TRUE(storage::WriteFileAtomically(context.profileFile, Bytes{0}));
        }
        fillConfig();
        if (!c.block)
            config.ReleaseBlock();
        if (!c.changes)
            config.MarkUnchanged();
        keyboard.keyTableWriteResult[0] = c.sendResult;
        log.clear();

        const ApplyTicket ticket = PrepareApply(context);
        const int sent = SendApplySnapshot(context, ticket);
        EXPECT_EQ(FinishApply(config, ticket, sent), c.expectApplied) << c.name;
        EXPECT_EQ(ticket.pending, c.expectPending) << c.name;
        EXPECT_EQ(!Filtered(log, {"Write"}).empty(), c.expectSent) << c.name;
        EXPECT_EQ(config.IsChanged(), c.changes && !c.expectApplied) << c.name;
        EXPECT_EQ(std::filesystem::exists(context.profileFile), c.profileFile) << c.name << ": never created";
        // Resets the configuration after each case, so a ReleaseBlock or MarkUnchanged from one
        // case does not carry into the next.
        config.InstallEmptyConfig();
    }
}

TEST_F(ApplyTest, WithoutAWorkingBlockNothingIsSent)
{
    // Without the working block there is nothing to snapshot, so the send returns 0 and writes
    // nothing.
    config.ReleaseBlock();
    EXPECT_EQ(TakeSnapshotAndSend(context, true), 0);
    EXPECT_EQ(sends(), EventLog{});
}

TEST_F(ApplyTest, ConnectionReadsKeepThePreviousValuesOnFailure)
{
    struct Case {
        const char* name;
        int tableResult;
        int infoResult;
        bool complete;
        bool newTable;
        int capacity;
        EventLog messages;
    };
    // The capacity is info[11] times 128, which is 3 * 128 here. When a read fails, the earlier
    // table {1, 1, 1} or capacity 1000 is kept, and only the unreadable table shows a message.
    const Case cases[] = {
        {"both read", 1, 1, true, true, 3 * 128, {}},
        {"factory table unreadable", -102, 1, false, false, 3 * 128, {"show MAIN_DEFAULT_MATRIX_PROMPT"}},
        {"device information unreadable", 1, 0, false, true, 1000, {}},
    };
    for (const Case& c : cases) {
        KeyboardDefaults local;
        // Starting values that differ from the factory table and from 3 * 128, so a kept value can
        // be told apart from a newly read one.
        local.SetDefaultKeyTable(Bytes{1, 1, 1});
        local.SetMacroCapacity(1000);
        keyboard.defaultTable = factoryTable();
        keyboard.defaultTableResult = c.tableResult;
        keyboard.infoResult = c.infoResult;
        keyboard.info[11] = 3;
        log.clear();
        EXPECT_EQ(ReadKeyboardDefaults(keyboard, local, prompts), c.complete) << c.name;
        DefaultKeyTable expected{};
        const Bytes factory = factoryTable();
        if (c.newTable)
            std::copy(factory.begin(), factory.end(), expected.begin());
        else
            expected[0] = expected[1] = expected[2] = 1;
        EXPECT_EQ(local.Table(), expected) << c.name;
        EXPECT_EQ(local.MacroCapacity(), c.capacity) << c.name;
        EXPECT_EQ(Filtered(log, {"show"}), c.messages) << c.name;
    }
}

// ---- read-back -----------------------------------------------------------------------------------------------

class ReadBackTest : public ApplyTest {};

TEST_F(ReadBackTest, KeyboardBecomesTheWorkingConfigurationAndTheProfileFile)
{
    keyboard.tables[0] = withActions(factoryTable(), {{0, {5, 1, 1}}}); // A plays the second macro
    keyboard.tables[1] = factoryTable();
    keyboard.tables[2] = withActions(factoryTable(), {{2, {3, 0xE2, 0x00}}}); // G1 is Mute
    // The area without names, so read-back has to make names up.
    keyboard.macroArea = kAreaWithoutNames;
    config.MarkChanged();
    int refreshed = 0;
    // refreshView must be called exactly once after a successful load.
    context.refreshView = [&] { ++refreshed; };

    EXPECT_TRUE(LoadFromKeyboard(context, false));

    // The macro area is read in two steps: first its 16-byte header, then the full size the header
    // gives, 44 here.
    EXPECT_EQ(Filtered(log, {"Read"}), (EventLog{"ReadDeviceInfo", "ReadKeyTable 0", "ReadKeyTable 1", "ReadKeyTable 2",
                                                 "ReadMacroArea 16", "ReadMacroArea 44"}));
    EXPECT_EQ(refreshed, 1);
    EXPECT_FALSE(config.IsChanged());
    std::lock_guard lock(config.ModelLock());
    ASSERT_EQ(config.MacroCount(), 2u);
    const model::MacroRecord& go = config.Macros()[0];
    const model::MacroRecord& hi = config.Macros()[1];
    EXPECT_EQ(go.Name(), u"Macro 1") << "names were not on the keyboard";
    EXPECT_EQ(hi.Name(), u"Macro 2");
    EXPECT_EQ(go.id, 1) << "ids follow the order of the area";
    EXPECT_EQ(hi.id, 2);
    EXPECT_EQ(go.loopCount, 3);
    ASSERT_EQ(go.actionCount, 3);
    EXPECT_EQ(go.actions[0], (model::MacroAction{50, kA, kStepPress}));
    EXPECT_EQ(go.actions[1], (model::MacroAction{40950, kLeftShift, kStepRelease}));
    // The 40960 ms delay was stored as 0 in the area, so it reads back as 0.
    EXPECT_EQ(go.actions[2], (model::MacroAction{0, kNumOne, kStepPress}));
    ASSERT_EQ(hi.actionCount, 1);
    EXPECT_EQ(hi.actions[0], (model::MacroAction{0, kVolumeUp, kStepPress}));
    EXPECT_EQ(config.AssignmentAt(0, SlotOfCode(kA)), (KeyAssignment{kKindPlayMacro, 0, 2, 0, 0}));
    // The Mute action on G1 becomes a multimedia assignment, and the slot keeps its G key tag in
    // aux.
    EXPECT_EQ(config.AssignmentAt(2, 256), (KeyAssignment{kKindMultimedia, 0x0301, 7, 0, 0}));
    // Every G key slot from 256 to 273 gets its tag in aux in all three profiles, even where
    // nothing is assigned.
    for (int p = 0; p < 3; ++p)
        for (unsigned g = 0; g < 18; ++g)
            EXPECT_EQ(config.AssignmentAt(p, 256 + g).aux, GKeyTagOfSlot(KeySlot(256 + g))) << p << " " << g;

    const auto file = storage::ReadWholeFile(context.profileFile, 1 << 24);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->size(), kFileMacrosAt + 2 * kFileMacroSize);
    EXPECT_EQ(BytesAt(*file, 14, 6), (Bytes{2, 0, 0, 0, 0, 0})) << "two macros, no texts";
    EXPECT_EQ(FileRecord(*file, 0, SlotOfCode(kA)), RecordBytes(kKindPlayMacro, 0, 2));
    EXPECT_EQ(FileRecord(*file, 1, SlotOfCode(kA)), RecordBytes(kKindDefault, 0, 0));
    EXPECT_EQ(FileRecord(*file, 2, 256), RecordBytes(kKindMultimedia, 0x0301, 7));
    EXPECT_EQ(FileRecord(*file, 2, 264), RecordBytes(kKindDefault, 0x0309, 0)) << "G9 of bank A keeps its tag";
    EXPECT_EQ(BytesAt(*file, kFileMacrosAt + kFileMacroSize, 16),
              (Bytes{'M', 0, 'a', 0, 'c', 0, 'r', 0, 'o', 0, ' ', 0, '2', 0, 0, 0}));
    EXPECT_EQ(BytesAt(*file, kFileMacrosAt + kFileMacroSize + 500, 20),
              (Bytes{1, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x30, 0x01, 0, 0}))
        << "loop count 1, id 2, one action: V+ pressed";
}

TEST_F(ReadBackTest, FailedReadInstallsAnEmptyConfigurationAndKeepsTheFile)
{
    struct Case {
        const char* name;
        // Each fault makes one read fail, and the rest of the keyboard keeps its defaults.
        std::function<void(MemoryKeyboard&)> fault;
    };
    const Case cases[] = {
        {"device information", [](MemoryKeyboard& k) { k.infoResult = 0; }},
        {"profile out of range", [](MemoryKeyboard& k) { k.info[10] = 4; }},
        {"second key table", [](MemoryKeyboard& k) { k.keyTableReadResult[1] = -102; }},
        {"macro area", [](MemoryKeyboard& k) { k.macroAreaReadResult = -1; }},
    };
    for (const Case& c : cases) {
        EventLog localLog;
        MemoryKeyboard faulty(localLog);
        c.fault(faulty);
        // The working configuration talks to the faulty keyboard for this case. The fixture's
        // keyboard is restored after the loop.
        config.SetCommandLink(&faulty);
        config.ForgetCurrentProfile();
        DeviceImageContext local{config, faulty, defaults, prompts, texts, context.profileFile, {}, {}};
        ASSERT_TRUE(storage::WriteFileAtomically(context.profileFile, Bytes{7, 7}));
        fillConfig();

        // Both calls fail. LoadFromKeyboard then installs an empty configuration with the G key
        // tags set, and keeps the changed flag.
        EXPECT_EQ(ReadKeyboardToFile(local, context.profileFile), 0) << c.name;
        EXPECT_FALSE(LoadFromKeyboard(local, true)) << c.name;

        // The earlier profile file is left as {7, 7} when the read fails.
        EXPECT_EQ(storage::ReadWholeFile(context.profileFile, 100), (Bytes{7, 7})) << c.name;
        EXPECT_EQ(config.MacroCount(), 0u) << c.name;
        EXPECT_EQ(config.AssignmentAt(0, SlotOfCode(kA)), KeyAssignment{}) << c.name;
        EXPECT_EQ(config.AssignmentAt(0, 256).aux, 0x0301) << c.name;
        EXPECT_TRUE(config.IsChanged()) << c.name << ": keep flag";
    }
    config.SetCommandLink(&keyboard);
}

TEST_F(ReadBackTest, MacroAreaReadsFollowMarkerSizeAndCapacity)
{
    struct Case {
        const char* name;
        Bytes head;
        int capacity;
        std::vector<std::size_t> reads;
    };
    // Builds a 16-byte area header holding a little-endian marker word and size word.
    auto head = [](std::uint16_t marker, std::uint16_t size) {
        Bytes bytes(16, 0);
        StoreLe16(bytes.data(), marker);
        StoreLe16(bytes.data() + 2, size);
        return bytes;
    };
    // The first read is the 16-byte header in every case. A second read happens only with the
    // marker and a size above 16, for that size cut to the capacity when the capacity is known.
    const Case cases[] = {
        {"no marker: empty, one read", head(0xFFFF, 400), 32640, {16}},
        {"marker and size", head(0x55AA, 400), 32640, {16, 400}},
        {"size of the header only", head(0x55AA, 16), 32640, {16}},
        {"size beyond the capacity is cut to it", head(0x55AA, 0xFFFF), 256, {16, 256}},
        {"unknown capacity: the size word", head(0x55AA, 1000), 0, {16, 1000}},
    };
    for (const Case& c : cases) {
        keyboard.macroArea = c.head;
        keyboard.macroAreaReads.clear();
        defaults.SetMacroCapacity(c.capacity);
        ReadBackNotes notes;
        const auto image = ReadKeyboardImage(context, &notes);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(keyboard.macroAreaReads, c.reads) << c.name;
        // No macros are read from these headers, so the image is just the configuration block.
        EXPECT_EQ(image->size(), kConfigBlockSize) << c.name << ": no macros";
        EXPECT_TRUE(transfer::ProfileHeaderIsValid(*image)) << c.name;
    }
}

TEST_F(ReadBackTest, MacroReferencesBeyondTheAreaAndUnknownActionsReadAsDisabled)
{
    keyboard.tables[0] = factoryTable();
    keyboard.tables[2] = factoryTable();
    // Position 0 plays macro 0 of an empty area and position 1 holds an action the program does
    // not know. Both are counted as unknown and read back as disabled.
    keyboard.tables[1] = withActions(factoryTable(), {
                                                         {0, {5, 1, 0}},    // macro 0, but the area is empty
                                                         {1, {0x7F, 1, 1}}, // nothing the program knows
                                                     });
    keyboard.macroArea = {0xAA, 0x55, 16, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ReadBackNotes notes;
    const auto image = ReadKeyboardImage(context, &notes);
    ASSERT_TRUE(image);
    EXPECT_EQ(notes.unknownKeyActions, 2u);
    const auto block = ConfigBlock::Parse(*image);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->records[RecordIndex(1, SlotOfCode(kA))].kind, kKindDisabled);
    EXPECT_EQ(block->records[RecordIndex(1, SlotOfCode(kB))].kind, kKindDisabled);
}

} // namespace
} // namespace keyvane::transfer
