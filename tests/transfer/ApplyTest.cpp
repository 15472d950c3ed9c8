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

constexpr KeyCode kA = 0x01E;
constexpr KeyCode kB = 0x030;
constexpr KeyCode kLeftShift = 0x02A;

Bytes factoryTable()
{
    Bytes table(378, 0);
    StoreAction(table, 0, {2, 2, 0x04}); // A
    StoreAction(table, 1, {2, 2, 0x05}); // B
    StoreAction(table, 2, {6, 0xA2, 1}); // G1
    StoreAction(table, 3, {2, 1, 0x02}); // Left Shift
    return table;
}

model::MacroRecord macro(std::u16string_view name, std::uint16_t id, std::size_t steps)
{
    model::MacroRecord record = model::NewMacroRecord(name, id);
    record.fresh = 0;
    record.actionCount = static_cast<std::uint16_t>(steps);
    for (std::size_t i = 0; i < steps; ++i)
        record.actions[i] = {10, kA, static_cast<std::uint16_t>(i % 2)};
    return record;
}

class RecordingProgress : public ApplyProgress {
public:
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
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-apply-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        context.profileFile = folder / "$Profile0";
        config.InstallEmptyConfig();
        keyboard.defaultTable = factoryTable();
        defaults.SetDefaultKeyTable(factoryTable());
        defaults.SetMacroCapacity(32640);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Two macros (ids 5 and 2), and assignments in every profile.
    void fillConfig()
    {
        config.InstallMacros({macro(u"One", 5, 3), macro(u"Two", 2, 1)});
        config.SetAssignment(0, SlotOfCode(kA), {kKindDisabled, 0, 0, 0, 0});
        config.SetAssignment(1, SlotOfCode(kA), {kKindPlayMacro, 0, 2, 0, 0});
        config.SetAssignment(1, 256, {kKindSingleKey, 0x0301, kLeftShift, 0, 0});
        config.SetAssignment(2, SlotOfCode(kB), {kKindStopMacro, 0, 0, 0, 0});
    }

    Bytes expectedTable(int profile)
    {
        std::lock_guard lock(config.ModelLock());
        return BuildKeyTableImage(factoryTable(), 378, RecordsOfProfile(*config.Block(), profile),
                                  [this](std::uint32_t id) { return std::uint8_t(config.MacroPosition(id)); });
    }

    Bytes expectedArea(bool withNames)
    {
        std::lock_guard lock(config.ModelLock());
        return *BuildMacroArea(config.Macros(), withNames);
    }

    EventLog sends() const { return Filtered(log, {"Begin", "End", "Write", "show", "progress"}); }

    std::filesystem::path folder;
    EventLog log;
    MemoryKeyboard keyboard{log};
    LoggedPrompts prompts{log};
    TableTexts texts;
    KeyboardDefaults defaults;
    WorkingConfig config{&keyboard};
    DeviceImageContext context{config, keyboard, defaults, prompts, texts, {}, {}, {}};
};

TEST_F(ApplyTest, ApplySendsTheCurrentProfileAndTheWholeLibrary)
{
    fillConfig();
    keyboard.info[10] = 1;
    RecordingProgress progress(log);
    ASSERT_TRUE(storage::WriteFileAtomically(context.profileFile, Bytes{1, 2, 3}));

    EXPECT_TRUE(ApplyChanges(context, &progress));

    const Bytes area = expectedArea(true);
    EXPECT_EQ(sends(), (EventLog{"progress show", "Begin", "WriteMacroArea " + std::to_string(area.size()),
                                 "WriteKeyTable 1", "End", "progress hide"}));
    EXPECT_EQ(keyboard.macroArea, area);
    EXPECT_EQ(keyboard.tables[1], expectedTable(1));
    EXPECT_EQ(*ActionAt(keyboard.tables[1], 0), (DeviceKeyAction{5, 1, 1})) << "macro id 2 is at position 1";
    EXPECT_EQ(*ActionAt(keyboard.tables[1], 2), (DeviceKeyAction{2, 1, 0x02}));
    EXPECT_EQ(keyboard.tables[0], Bytes(378, 0)) << "other profiles are not written";
    EXPECT_EQ(keyboard.tables[2], Bytes(378, 0));
    EXPECT_FALSE(config.IsChanged());

    std::lock_guard lock(config.ModelLock());
    EXPECT_EQ(storage::ReadWholeFile(context.profileFile, 1 << 24), transfer::BuildProfileImage(config));
}

TEST_F(ApplyTest, AllProfilesSendsThreeTablesInOrder)
{
    fillConfig();
    log.clear();
    EXPECT_EQ(TakeSnapshotAndSend(context, true), 1);
    EXPECT_EQ(Filtered(log, {"Begin", "End", "Write"}),
              (EventLog{"Begin", "WriteMacroArea " + std::to_string(expectedArea(true).size()), "WriteKeyTable 0",
                        "WriteKeyTable 1", "WriteKeyTable 2", "End"}));
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(keyboard.tables[p], expectedTable(p)) << p;
    EXPECT_EQ(*ActionAt(keyboard.tables[0], 0), (DeviceKeyAction{0, 0, 0}));
    EXPECT_EQ(*ActionAt(keyboard.tables[2], 1), (DeviceKeyAction{5, 2, 0}));
}

TEST_F(ApplyTest, MacroCapacityDecidesNamesOrNothing)
{
    fillConfig();
    // One: 4 + 12 steps, three-letter name; Two: 4 + 4, three-letter name.
    const std::size_t minimum = 16 + 4 + 16 + 8;
    const std::size_t full = minimum + 12;
    ASSERT_EQ(expectedArea(false).size(), minimum);
    struct Case {
        int capacity;
        EventLog expected;
    };
    const std::string bare = "WriteMacroArea " + std::to_string(minimum);
    const std::string named = "WriteMacroArea " + std::to_string(full);
    const Case cases[] = {
        {0, {"show EXTRA_MACRO_TOO_LONG"}},
        {int(minimum) - 1, {"show EXTRA_MACRO_TOO_LONG"}},
        {int(minimum), {"Begin", bare, "WriteKeyTable 0", "End", "show EXTRA_PROFILE_SPACE_TIGHT"}},
        {int(full) - 1, {"Begin", bare, "WriteKeyTable 0", "End", "show EXTRA_PROFILE_SPACE_TIGHT"}},
        {int(full), {"Begin", named, "WriteKeyTable 0", "End"}},
    };
    for (const Case& c : cases) {
        defaults.SetMacroCapacity(c.capacity);
        log.clear();
        TakeSnapshotAndSend(context, false);
        EXPECT_EQ(sends(), c.expected) << "capacity " << c.capacity;
    }
}

TEST_F(ApplyTest, CapacityZeroRefusesEvenAnEmptyLibrary)
{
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
        DeviceImageContext localContext{config, keyboard, local, prompts, texts, context.profileFile, {}, {}};
        keyboard.infoResult = c.profileReadable ? 1 : 0;
        config.ForgetCurrentProfile();
        ASSERT_TRUE(storage::WriteFileAtomically(context.profileFile, Bytes{0}));
        fillConfig();
        log.clear();
        EXPECT_FALSE(ApplyChanges(localContext)) << c.name;
        EXPECT_EQ(Filtered(log, {"Begin", "End", "Write"}),
                  (EventLog{"Begin", "WriteMacroArea " + std::to_string(expectedArea(true).size()), "End"}))
            << c.name;
        EXPECT_TRUE(config.IsChanged()) << c.name;
        EXPECT_EQ(keyboard.tables[0], Bytes(378, 0)) << c.name;
    }
}

TEST_F(ApplyTest, WithoutChangesNothingIsSavedOrSent)
{
    RecordingProgress progress(log);
    config.MarkUnchanged();
    EXPECT_FALSE(ApplyChanges(context, &progress));
    EXPECT_EQ(sends(), (EventLog{"progress show", "progress hide"}));
}

TEST_F(ApplyTest, ResetToDefaultAsksThenResetsAndApplies)
{
    fillConfig();
    keyboard.info[10] = 1;
    config.MarkUnchanged();
    ASSERT_TRUE(storage::WriteFileAtomically(context.profileFile, Bytes{0}));

    prompts.answers = {false};
    EXPECT_FALSE(ResetToDefault(context, [&] { log.push_back("after reset"); }));
    EXPECT_EQ(config.AssignmentAt(1, SlotOfCode(kA)).kind, kKindPlayMacro);
    EXPECT_EQ(Filtered(log, {"Write", "after"}), EventLog{});

    prompts.answers = {true};
    log.clear();
    EXPECT_TRUE(ResetToDefault(context, [&] { log.push_back("after reset"); }));
    EXPECT_EQ(config.AssignmentAt(1, SlotOfCode(kA)), KeyAssignment{});
    EXPECT_EQ(config.AssignmentAt(1, 256), KeyAssignment{}) << "G1 of bank A is reset";
    EXPECT_EQ(config.AssignmentAt(2, SlotOfCode(kB)).kind, kKindStopMacro) << "other profiles stay";
    EXPECT_EQ(Filtered(log, {"ask", "Write", "after"}),
              (EventLog{"ask MAIN_PROMPT_DEFAULT", "after reset",
                        "WriteMacroArea " + std::to_string(expectedArea(true).size()), "WriteKeyTable 1"}));
    EXPECT_EQ(keyboard.tables[1], factoryTable());
    EXPECT_FALSE(config.IsChanged());
}

TEST_F(ApplyTest, WithoutAWorkingBlockNothingIsSent)
{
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
    const Case cases[] = {
        {"both read", 1, 1, true, true, 3 * 128, {}},
        {"factory table unreadable", -102, 1, false, false, 3 * 128, {"show MAIN_DEFAULT_MATRIX_PROMPT"}},
        {"device information unreadable", 1, 0, false, true, 1000, {}},
    };
    for (const Case& c : cases) {
        KeyboardDefaults local;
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
    keyboard.tables[0] = factoryTable();
    keyboard.tables[1] = factoryTable();
    keyboard.tables[2] = factoryTable();
    StoreAction(keyboard.tables[0], 0, {5, 1, 1});
    StoreAction(keyboard.tables[2], 2, {3, 0xE2, 0x00});
    const std::vector<model::MacroRecord> library{macro(u"One", 5, 3), macro(u"Two", 2, 1)};
    keyboard.macroArea = *BuildMacroArea(library, false);
    config.MarkChanged();
    int refreshed = 0;
    context.refreshView = [&] { ++refreshed; };

    EXPECT_TRUE(LoadFromKeyboard(context, false));

    EXPECT_EQ(Filtered(log, {"Read"}),
              (EventLog{"ReadDeviceInfo", "ReadKeyTable 0", "ReadKeyTable 1", "ReadKeyTable 2", "ReadMacroArea 16",
                        "ReadMacroArea " + std::to_string(keyboard.macroArea.size())}));
    EXPECT_EQ(refreshed, 1);
    EXPECT_FALSE(config.IsChanged());
    std::lock_guard lock(config.ModelLock());
    ASSERT_EQ(config.MacroCount(), 2u);
    EXPECT_EQ(config.Macros()[0].Name(), u"Macro 1") << "names were not on the keyboard";
    EXPECT_EQ(config.Macros()[1].id, 2);
    EXPECT_EQ(config.Macros()[0].actionCount, 3);
    EXPECT_EQ(config.AssignmentAt(0, SlotOfCode(kA)), (KeyAssignment{kKindPlayMacro, 0, 2, 0, 0}));
    EXPECT_EQ(config.AssignmentAt(2, 256), (KeyAssignment{kKindMultimedia, 0x0301, 7, 0, 0}));
    for (int p = 0; p < 3; ++p)
        for (unsigned g = 0; g < 18; ++g)
            EXPECT_EQ(config.AssignmentAt(p, 256 + g).aux, GKeyTagOfSlot(KeySlot(256 + g))) << p << " " << g;
    EXPECT_EQ(storage::ReadWholeFile(context.profileFile, 1 << 24), transfer::BuildProfileImage(config));
}

TEST_F(ReadBackTest, FailedReadInstallsAnEmptyConfigurationAndKeepsTheFile)
{
    struct Case {
        const char* name;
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
        config.SetCommandLink(&faulty);
        config.ForgetCurrentProfile();
        DeviceImageContext local{config, faulty, defaults, prompts, texts, context.profileFile, {}, {}};
        ASSERT_TRUE(storage::WriteFileAtomically(context.profileFile, Bytes{7, 7}));
        fillConfig();

        EXPECT_EQ(ReadKeyboardToFile(local, context.profileFile), 0) << c.name;
        EXPECT_FALSE(LoadFromKeyboard(local, true)) << c.name;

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
    auto head = [](std::uint16_t marker, std::uint16_t size) {
        Bytes bytes(16, 0);
        StoreLe16(bytes.data(), marker);
        StoreLe16(bytes.data() + 2, size);
        return bytes;
    };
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
        EXPECT_EQ(image->size(), kConfigBlockSize) << c.name << ": no macros";
        EXPECT_TRUE(transfer::ProfileHeaderIsValid(*image)) << c.name;
    }
}

TEST_F(ReadBackTest, MacroReferencesBeyondTheAreaAndUnknownActionsReadAsDisabled)
{
    keyboard.tables[0] = factoryTable();
    keyboard.tables[1] = factoryTable();
    keyboard.tables[2] = factoryTable();
    StoreAction(keyboard.tables[1], 0, {5, 1, 0});    // macro 0, but the area is empty
    StoreAction(keyboard.tables[1], 1, {0x7F, 1, 1}); // nothing the program knows
    keyboard.macroArea = *BuildMacroArea({}, true);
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
