/*
 * Tests WorkingConfig: an assignment table of four profiles by 512 slots of 16-byte records, plus
 * per-record texts, a macro library and a cached current profile. Texts are keyed by profile × 512
 * + slot and measured in bytes with their terminator. Every change moves a revision counter and
 * most edits raise a changed flag, so a sender can clear the flag only for the revision it sent.
 * The thread tests take ModelLock around edits and snapshots and SendLock around reading the
 * packed copy. InfoLink fakes the device for the profile tests and answers only the
 * device-information block.
 */
#include "model/WorkingConfig.h"

#include "device/CommandLink.h"
#include "model/KeyButtons.h"
#include "model/KeyCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace keyvane::model {
namespace {

// A keyboard that answers only the device-information commands.
class InfoLink : public device::CommandLink {
public:
    // The 44-byte block ReadDeviceInfo hands out; byte 10 holds the current profile in these
    // tests.
    std::array<std::uint8_t, 44> info{};
    // 1 means success; any other value fails the read and leaves the caller's block as it was.
    int readResult = 1;
    // 1 means success; on failure the block is still kept in written but info keeps its old bytes.
    int writeResult = 1;
    // Call counters let a test tell a cached answer from a fresh read.
    int reads = 0;
    int writes = 0;
    std::array<std::uint8_t, 44> written{};

    bool IsConnected() const override { return true; }
    int KeyCount() const override { return 126; }
    int KeyTableSize() const override { return 378; }
    int Begin() override { return 1; }
    int End() override { return 1; }
    int ReadDeviceInfo(std::array<std::uint8_t, 44>& block) override
    {
        ++reads;
        if (readResult == 1)
            block = info;
        return readResult;
    }
    int WriteDeviceInfo(const std::array<std::uint8_t, 44>& block) override
    {
        ++writes;
        written = block;
        if (writeResult == 1)
            info = block;
        return writeResult;
    }
    int ReadLightingBytes(std::span<std::uint8_t, 56>, int, int) override { return 0; }
    int WriteLightingBytes(std::span<const std::uint8_t>, int) override { return 0; }
    int ReadKeyTable(std::span<std::uint8_t>, int) override { return 0; }
    int WriteKeyTable(std::span<const std::uint8_t>, int) override { return 0; }
    int ReadMacroArea(std::span<std::uint8_t>) override { return 0; }
    int WriteMacroArea(std::span<const std::uint8_t>) override { return 0; }
    int ReadDefaultKeyTable(std::span<std::uint8_t>) override { return 0; }
    int WriteKeyColours(std::span<const std::uint8_t>, int) override { return 0; }
};

class WorkingConfigTest : public ::testing::Test {
protected:
    // Each test starts from the empty configuration, so a block exists.
    void SetUp() override { config.InstallEmptyConfig(); }
    WorkingConfig config;
};

// A library entry needs only an id here; the loop count is set to 1.
model::MacroRecord Macro(std::uint16_t id)
{
    model::MacroRecord macro;
    macro.id = id;
    macro.loopCount = 1;
    return macro;
}

TEST_F(WorkingConfigTest, SetAssignmentCopiesAllSixteenBytes)
{
    // Every field is set, including a 32-bit value, to show that the whole 16-byte record is
    // copied while the same slot of profiles 0 and 2 stays zero.
    const KeyAssignment record{kKindSingleKey, 0x0305, 0x01E, 1, 0xDEADBEEF};
    EXPECT_TRUE(config.SetAssignment(1, 40, record));
    EXPECT_EQ(config.AssignmentAt(1, 40), record);
    EXPECT_EQ(config.AssignmentAt(0, 40), KeyAssignment{});
    EXPECT_EQ(config.AssignmentAt(2, 40), KeyAssignment{});
}

TEST_F(WorkingConfigTest, TextsFollowTheirRecordsAndTheTotal)
{
    const KeyAssignment program{kKindLaunchProgram, 0, 0, 0, 0};
    const KeyAssignment text{kKindTextBlock, 0, 0, 0, 0};
    ASSERT_TRUE(config.SetAssignment(2, 30, program, u"notepad"));
    // The key is 2 × 512 + 30 = 1054. Size is in bytes with the terminator: "notepad" takes (7 +
    // 1) × 2 = 16.
    EXPECT_TRUE(config.Texts().Has(1054));
    EXPECT_EQ(config.Texts().At(1054).text, u"notepad");
    EXPECT_EQ(config.Texts().At(1054).size, 16u);
    EXPECT_EQ(config.Texts().Total(), 16u);

    // The same slot of another profile has its own entry.
    ASSERT_TRUE(config.SetAssignment(0, 30, text, u"hi"));
    EXPECT_EQ(config.Texts().At(30).text, u"hi");
    // "hi" takes (2 + 1) × 2 = 6 bytes, so the total becomes 16 + 6 = 22.
    EXPECT_EQ(config.Texts().Total(), 22u);

    // Replacing releases the old text; a kind without text stores none even when one is given.
    ASSERT_TRUE(config.SetAssignment(2, 30, text, u"abc"));
    // "abc" at 8 bytes replaces the 16 of "notepad", leaving 6 + 8.
    EXPECT_EQ(config.Texts().Total(), 6u + 8u);
    ASSERT_TRUE(config.SetAssignment(2, 30, KeyAssignment{kKindSingleKey, 0, 0x1E, 0, 0}, u"ignored"));
    EXPECT_FALSE(config.Texts().Has(1054));
    EXPECT_EQ(config.Texts().Total(), 6u);

    // A text ends at its first zero unit; an empty text still takes its terminator.
    ASSERT_TRUE(config.SetAssignment(1, 5, text, std::u16string_view(u"ab\0cd", 5)));
    // Profile 1, slot 5 is key 517; the text stops at the zero unit, so "ab" takes 6 bytes.
    EXPECT_EQ(config.Texts().At(512 + 5).text, u"ab");
    ASSERT_TRUE(config.SetAssignment(1, 6, program, u""));
    EXPECT_EQ(config.Texts().At(512 + 6).size, 2u);
    EXPECT_EQ(config.Texts().Total(), 6u + 6u + 2u);

    config.ReleaseTexts();
    EXPECT_EQ(config.Texts().Total(), 0u);
    EXPECT_FALSE(config.Texts().Has(30));
}

TEST_F(WorkingConfigTest, AddressesOutsideTheTableChangeNothing)
{
    const KeyAssignment record{kKindDisabled, 0, 0, 0, 0};
    struct Case {
        int profile;
        int slot;
    };
    // Profiles run 0 to 3 and slots 0 to 511. Each case is refused and changes nothing, and
    // reading a bad address gives an all-zero record.
    for (const Case& c : {Case{-1, 0}, Case{4, 0}, Case{0, -1}, Case{0, 512}, Case{100, 100}}) {
        EXPECT_FALSE(config.SetAssignment(c.profile, c.slot, record)) << c.profile << "," << c.slot;
        EXPECT_EQ(config.AssignmentAt(c.profile, c.slot), KeyAssignment{});
        EXPECT_FALSE(config.ToggleLight(c.profile, c.slot));
    }
    // The fourth block exists.
    EXPECT_TRUE(config.SetAssignment(3, 511, record));
    EXPECT_EQ(config.AssignmentAt(3, 511), record);
}

TEST_F(WorkingConfigTest, WithoutABlockNothingIsStored)
{
    // With the table released, edits fail or do nothing and TakeSnapshot returns false.
    config.ReleaseBlock();
    EXPECT_FALSE(config.HasBlock());
    EXPECT_FALSE(config.SetAssignment(0, 30, KeyAssignment{kKindDisabled, 0, 0, 0, 0}));
    EXPECT_EQ(config.AssignmentAt(0, 30), KeyAssignment{});
    EXPECT_FALSE(config.ToggleLight(0, 0));
    config.ResetProfile(0);
    EXPECT_FALSE(config.TakeSnapshot());
}

TEST_F(WorkingConfigTest, LightWordsAreIndexedByPositionAndShareTheGKeyRecords)
{
    // Key button at position 0 (A, slot 30) and G1 of bank A both use record 0 of the profile.
    EXPECT_TRUE(config.ToggleLight(1, 0));
    EXPECT_EQ(config.AssignmentAt(1, 0).light, 1u);
    EXPECT_EQ(config.AssignmentAt(1, SlotOfCode(0x01E)).light, 0u);
    EXPECT_TRUE(config.ToggleLight(1, 0));
    EXPECT_EQ(config.AssignmentAt(1, 0).light, 0u);
    // G1 of bank B: index 9.
    EXPECT_TRUE(config.ToggleLight(2, 9));
    EXPECT_EQ(config.AssignmentAt(2, 9).light, 1u);
    // Only the light word changes.
    config.SetAssignment(0, 104, KeyAssignment{kKindSingleKey, 7, 0x30, 0, 9});
    config.ToggleLight(0, 104);
    EXPECT_EQ(config.AssignmentAt(0, 104), (KeyAssignment{kKindSingleKey, 7, 0x30, 1, 9}));
}

TEST_F(WorkingConfigTest, ResetProfileZeroesTheButtonsAndTheShownBank)
{
    const KeyAssignment filled{kKindTextBlock, 1, 2, 1, 3};
    // The text "x" costs (1 + 1) × 2 = 4 bytes in each of the 1024 slots filled.
    for (int p = 0; p < 2; ++p)
        for (int s = 0; s < 512; ++s)
            ASSERT_TRUE(config.SetAssignment(p, s, filled, u"x"));
    const std::uint64_t totalBefore = config.Texts().Total();

    config.MarkUnchanged();
    // The reset empties profile 1's 105 key-button slots and its nine bank-0 G-key slots, with
    // their texts. It sets the changed flag again after MarkUnchanged.
    config.ResetProfile(1, 0);
    EXPECT_TRUE(config.IsChanged());

    std::set<int> cleared;
    for (const KeyButton& button : KeyButtonTable())
        cleared.insert(SlotOfCode(button.key));
    ASSERT_EQ(cleared.size(), 105u);
    for (unsigned g = 0; g < 9; ++g)
        cleared.insert(GKeySlot(g, 0));
    for (int s = 0; s < 512; ++s) {
        const bool zero = cleared.count(s) > 0;
        EXPECT_EQ(config.AssignmentAt(1, s), zero ? KeyAssignment{} : filled) << "slot " << s;
        EXPECT_EQ(config.Texts().Has(512 + s), !zero) << "slot " << s;
        EXPECT_EQ(config.AssignmentAt(0, s), filled) << "profile 0 slot " << s;
    }
    // Bank B and the unused slots of the profile keep their records.
    EXPECT_EQ(config.AssignmentAt(1, GKeySlot(0, 1)), filled);
    // Each emptied slot gives back its 4-byte text.
    EXPECT_EQ(config.Texts().Total(), totalBefore - 4 * cleared.size());
}

TEST_F(WorkingConfigTest, MacroLookups)
{
    std::vector<model::MacroRecord> library{Macro(4), Macro(9), Macro(2)};
    config.InstallMacros(std::move(library));
    EXPECT_EQ(config.MacroCount(), 3u);
    // Positions follow the order the library was installed in, not the ids.
    EXPECT_EQ(config.MacroPosition(9), 1);
    EXPECT_EQ(config.MacroPosition(2), 2);
    EXPECT_EQ(config.MacroPosition(77), 0) << "an unknown id points at the first macro";
    EXPECT_EQ(config.MacroIdAt(0), 4);
    EXPECT_EQ(config.MacroIdAt(2), 2);
    // Positions outside 0 to 2 give id 0, as does every lookup once the library is released.
    EXPECT_EQ(config.MacroIdAt(-1), 0);
    EXPECT_EQ(config.MacroIdAt(3), 0);
    config.ReleaseMacros();
    EXPECT_EQ(config.MacroIdAt(0), 0);
    EXPECT_EQ(config.MacroPosition(4), 0);
}

TEST_F(WorkingConfigTest, InstallEmptyConfigDropsMacrosAndTexts)
{
    config.InstallMacros({Macro(1)});
    config.SetAssignment(0, 30, KeyAssignment{kKindTextBlock, 0, 0, 0, 0}, u"abc");
    config.SetAssignment(1, 31, KeyAssignment{kKindDisabled, 0, 0, 0, 0});
    config.InstallEmptyConfig();
    EXPECT_EQ(config.MacroCount(), 0u);
    EXPECT_EQ(config.Texts().Total(), 0u);
    EXPECT_FALSE(config.Texts().Has(30));
    EXPECT_EQ(config.AssignmentAt(1, 31), KeyAssignment{});
    // The empty configuration is not all zeros: profile 0, slot 256 holds aux 0x0301.
    EXPECT_EQ(config.AssignmentAt(0, 256).aux, 0x0301);
}

TEST(WorkingConfigProfileTest, CurrentProfileIsReadOnceAndCached)
{
    InfoLink link;
    link.info[10] = 2;
    WorkingConfig config(&link);
    EXPECT_EQ(config.CurrentProfile(), 2);
    link.info[10] = 1;
    // The device now reports 1, but the cached 2 comes back after a single read.
    EXPECT_EQ(config.CurrentProfile(), 2);
    EXPECT_EQ(link.reads, 1);

    // Forgetting drops the cache, so the next call reads the device again.
    config.ForgetCurrentProfile();
    EXPECT_EQ(config.CurrentProfile(), 1);
    EXPECT_EQ(link.reads, 2);
}

TEST(WorkingConfigProfileTest, AFailedReadGivesMinusOneAndCachesNothing)
{
    InfoLink link;
    link.readResult = 0;
    WorkingConfig config(&link);
    EXPECT_EQ(config.CurrentProfile(), -1);
    EXPECT_EQ(config.CurrentProfile(), -1);
    // A failed read is not cached, so each call reads the device.
    EXPECT_EQ(link.reads, 2);
    link.readResult = 1;
    EXPECT_EQ(config.CurrentProfile(), 0);

    WorkingConfig unlinked;
    // With no link there is nothing to read, so the answer is -1.
    EXPECT_EQ(unlinked.CurrentProfile(), -1);
}

TEST(WorkingConfigProfileTest, AByteThatNamesNoProfileReadsAsNoneAndIsNotCached)
{
    // Bytes 3, 0x7F and 0xFF each read as -1, and the rejected value is not kept.
    for (const std::uint8_t unusable : {std::uint8_t{3}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
        InfoLink link;
        link.info[10] = unusable;
        WorkingConfig config(&link);
        EXPECT_EQ(config.CurrentProfile(), -1) << int(unusable);
        link.info[10] = 2;
        EXPECT_EQ(config.CurrentProfile(), 2) << "the next read is taken: nothing stale was cached";
        EXPECT_EQ(link.reads, 2);
    }
}

TEST(WorkingConfigProfileTest, SetCurrentProfileRewritesByteTenAndCaches)
{
    InfoLink link;
    for (std::size_t i = 0; i < link.info.size(); ++i)
        link.info[i] = static_cast<std::uint8_t>(0xA0 + i);
    WorkingConfig config(&link);
    EXPECT_EQ(config.SetCurrentProfile(1), 1);
    EXPECT_EQ(link.writes, 1);
    for (std::size_t i = 0; i < link.written.size(); ++i)
        EXPECT_EQ(link.written[i], i == 10 ? 1 : 0xA0 + i) << "byte " << i;
    const int readsBefore = link.reads;
    EXPECT_EQ(config.CurrentProfile(), 1);
    EXPECT_EQ(link.reads, readsBefore) << "a confirmed value is served from the cache";
}

TEST(WorkingConfigProfileTest, SetCurrentProfileFailures)
{
    struct Case {
        const char* name;
        int readResult;
        int writeResult;
        int requested;
        int writes;
        int cacheAfter;
    };
    // The device starts on profile 2, cached by the assert below. A negative request and a failed
    // read write nothing and keep 2 cached, while a failed write leaves -1 in the cache.
    const Case cases[] = {
        {"negative profile is ignored", 1, 1, -1, 0, 2},
        {"failed read changes nothing", 0, 1, 1, 0, 2},
        {"failed write empties the cache", 1, -1, 1, 1, -1},
    };
    for (const Case& c : cases) {
        InfoLink link;
        link.info[10] = 2;
        WorkingConfig config(&link);
        ASSERT_EQ(config.CurrentProfile(), 2);
        link.readResult = c.readResult;
        link.writeResult = c.writeResult;
        config.SetCurrentProfile(c.requested);
        EXPECT_EQ(link.writes, c.writes) << c.name;
        EXPECT_EQ(config.CachedProfile(), c.cacheAfter) << c.name;
    }
}

TEST_F(WorkingConfigTest, EditsMarkTheConfigurationChanged)
{
    std::vector<bool> seen;
    // The listener fires only when the flag flips. SetAssignment followed by ToggleLight gives one
    // true, and each MarkUnchanged gives one false.
    config.SetChangedListener([&](bool changed) { seen.push_back(changed); });
    EXPECT_FALSE(config.IsChanged());
    config.SetAssignment(0, 30, KeyAssignment{kKindDisabled, 0, 0, 0, 0});
    config.ToggleLight(0, 1);
    EXPECT_TRUE(config.IsChanged());
    config.MarkUnchanged();
    config.ToggleLight(0, 1);
    config.MarkUnchanged();
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
}

// Every way of changing the configuration moves the revision on, so that an Apply that sent an older snapshot
// cannot clear the changed flag of an edit it did not send.
TEST_F(WorkingConfigTest, EveryChangeMovesTheRevisionOn)
{
    struct Case {
        const char* what;
        std::function<void(WorkingConfig&)> change;
        bool marksChanged;
    };
    // Edits move the revision and set the flag. Installs and releases move the revision but leave
    // the flag as MarkUnchanged left it.
    const std::vector<Case> cases{
        {"SetAssignment",
         [](WorkingConfig& c) {
             c.SetAssignment(0, 30, {kKindDisabled, 0, 0, 0, 0});
         },
         true},
        {"SetAssignment with a text",
         [](WorkingConfig& c) {
             c.SetAssignment(1, 30, {kKindTextBlock, 0, 0, 0, 0}, u"abc");
         },
         true},
        {"ToggleLight", [](WorkingConfig& c) { c.ToggleLight(0, 3); }, true},
        {"ResetProfile", [](WorkingConfig& c) { c.ResetProfile(0); }, true},
        {"MarkChanged (an edit through Block())", [](WorkingConfig& c) { c.MarkChanged(); }, true},
        {"InstallMacros", [](WorkingConfig& c) { c.InstallMacros({Macro(3)}); }, false},
        {"InstallBlock", [](WorkingConfig& c) { c.InstallBlock(std::make_unique<ConfigBlock>(NewEmptyConfig())); },
         false},
        {"InstallEmptyConfig", [](WorkingConfig& c) { c.InstallEmptyConfig(); }, false},
        {"ReleaseTexts", [](WorkingConfig& c) { c.ReleaseTexts(); }, false},
        {"ReleaseMacros", [](WorkingConfig& c) { c.ReleaseMacros(); }, false},
        {"ReleaseBlock", [](WorkingConfig& c) { c.ReleaseBlock(); }, false},
    };
    for (const Case& c : cases) {
        WorkingConfig fresh;
        fresh.InstallEmptyConfig();
        fresh.MarkUnchanged();
        const std::uint64_t before = fresh.Revision();
        c.change(fresh);
        EXPECT_NE(fresh.Revision(), before) << c.what;
        EXPECT_EQ(fresh.IsChanged(), c.marksChanged) << c.what;
        fresh.MarkChanged();
        // The flag was set after `before` was taken, so a clear tied to that older revision must
        // fail and leave it set.
        EXPECT_FALSE(fresh.MarkUnchangedIfRevision(before)) << c.what << ": an older revision";
        EXPECT_TRUE(fresh.IsChanged()) << c.what;
    }
}

TEST_F(WorkingConfigTest, MarkUnchangedIfRevisionClearsOnlyTheRevisionItSaw)
{
    std::vector<bool> seen;
    config.SetChangedListener([&](bool changed) { seen.push_back(changed); });
    config.SetAssignment(0, 30, KeyAssignment{kKindDisabled, 0, 0, 0, 0});
    const std::uint64_t sent = config.Revision();
    EXPECT_EQ(config.Revision(), sent) << "reading and snapshots do not move it";
    // Reading a record and taking a snapshot leave the revision where it was.
    ASSERT_TRUE(config.TakeSnapshot());
    (void)config.AssignmentAt(0, 30);
    EXPECT_EQ(config.Revision(), sent);

    config.SetAssignment(0, 31, KeyAssignment{kKindDisabled, 0, 0, 0, 0});
    // The edit after `sent` moved the revision, so a clear tied to `sent` is refused and the flag
    // stays set.
    EXPECT_FALSE(config.MarkUnchangedIfRevision(sent));
    EXPECT_TRUE(config.IsChanged());

    const std::uint64_t now = config.Revision();
    EXPECT_TRUE(config.MarkUnchangedIfRevision(now));
    EXPECT_FALSE(config.IsChanged());
    EXPECT_EQ(config.Revision(), now) << "clearing the flag is not an edit";
    // A clear at the current revision also succeeds when the flag is already clear, and the
    // listener is not called again.
    EXPECT_TRUE(config.MarkUnchangedIfRevision(now)) << "already unchanged";
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

// An Apply thread snapshots, sends (here: sleeps) and clears the flag for the revision it sent, while an editor
// thread keeps changing one record. Whenever the flag is clear, the snapshot holds the working record: no edit
// was taken for sent.
TEST_F(WorkingConfigTest, AnEditDuringASendIsNeverMarkedSent)
{
    std::atomic<bool> stop{false};
    // The editor writes a new value every 200 µs, so edits often land during the 300 µs send
    // below.
    std::thread editor([&] {
        for (std::uint32_t value = 1; value <= 300; ++value) {
            config.SetAssignment(0, 30, KeyAssignment{kKindKeyboardFunction, 0, value, 0, 0});
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        stop.store(true);
    });
    int lost = 0;
    int cleared = 0;
    auto applyOnce = [&] {
        std::uint64_t revision = 0;
        {
            // The revision and the snapshot are taken under one hold of ModelLock, so the revision
            // names exactly what the snapshot contains.
            std::lock_guard lock(config.ModelLock());
            revision = config.Revision();
            ASSERT_TRUE(config.TakeSnapshot());
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        // The clear runs outside the model lock and succeeds only if no edit has moved the
        // revision since the snapshot.
        config.MarkUnchangedIfRevision(revision);
        std::lock_guard modelLock(config.ModelLock());
        if (!config.IsChanged()) {
            ++cleared;
            // SendLock guards the snapshot while it is compared with the live record.
            std::lock_guard sendLock(config.SendLock());
            if (config.Snapshot().block->records[30] != config.AssignmentAt(0, 30))
                ++lost;
        }
    };
    while (!stop.load())
        applyOnce();
    editor.join();
    // A last apply after the editor stops finds no newer edit, so the flag ends clear.
    applyOnce();
    EXPECT_EQ(lost, 0);
    EXPECT_GE(cleared, 1);
    EXPECT_FALSE(config.IsChanged()) << "nothing was edited after the last snapshot";
}

TEST_F(WorkingConfigTest, SnapshotPacksTextsIntoItsOwnCopy)
{
    config.InstallMacros({Macro(1), Macro(2)});
    // "0123456789" takes 11 units, 22 bytes, at offset 0, and "abcdef" takes 7 units, 14 bytes, at
    // offset 22, for 36 bytes in all. Each record's value becomes its text's offset, replacing
    // 999.
    config.SetAssignment(0, 40, KeyAssignment{kKindLaunchProgram, 0, 999, 0, 0}, u"0123456789");
    config.SetAssignment(1, 2, KeyAssignment{kKindTextBlock, 0, 999, 0, 0}, u"abcdef");
    ASSERT_TRUE(config.TakeSnapshot());
    {
        std::lock_guard lock(config.SendLock());
        const SentConfig& sent = config.Snapshot();
        ASSERT_TRUE(sent.block);
        EXPECT_EQ(sent.block->records[40].value, 0u);
        EXPECT_EQ(sent.block->records[512 + 2].value, 22u);
        ASSERT_EQ(sent.textArea.size(), 36u);
        EXPECT_EQ(sent.textArea[0], '0');
        // Byte 20 is the low byte of the terminator after ten units.
        EXPECT_EQ(sent.textArea[20], 0);
        EXPECT_EQ(sent.textArea[22], 'a');
        EXPECT_EQ(sent.macros.size(), 2u);
        const FileHeader header = ParseFileHeader(sent.block->fileHeader);
        EXPECT_EQ(header.macroCount, 2);
        EXPECT_EQ(header.textSize, 36u);
        // The expected total is the 32832-byte block, two 32512-byte macros and 36 text bytes.
        EXPECT_EQ(header.totalSize, 32832u + 2 * 32512 + 36);
    }
    // Later edits do not reach the snapshot.
    config.SetAssignment(0, 40, KeyAssignment{kKindDisabled, 0, 0, 0, 0});
    // The snapshot holds its own copies, so neither this edit nor the release reaches it.
    config.ReleaseMacros();
    std::lock_guard lock(config.SendLock());
    EXPECT_EQ(config.Snapshot().block->records[40].kind, kKindLaunchProgram);
    EXPECT_EQ(config.Snapshot().macros.size(), 2u);
}

TEST_F(WorkingConfigTest, TextsOfOtherKindsAreNotPacked)
{
    // A text left behind by a record that is no longer of kind 3 or 6 keeps its room at the end of the area.
    config.SetAssignment(0, 40, KeyAssignment{kKindTextBlock, 0, 0, 0, 0}, u"abc");
    config.SetAssignment(0, 41, KeyAssignment{kKindTextBlock, 0, 0, 0, 0}, u"de");
    // Writing through Block() bypasses SetAssignment, so the text of record 40 stays while its
    // kind is no longer packed.
    config.Block()->records[40].kind = kKindDisabled;
    ASSERT_TRUE(config.TakeSnapshot());
    std::lock_guard lock(config.SendLock());
    const SentConfig& sent = config.Snapshot();
    EXPECT_EQ(sent.block->records[41].value, 0u);
    // "de" takes 6 bytes at offset 0, record 41's value. The 8 bytes kept for "abc" follow as
    // zeros, so from byte 4 there are 2 terminator bytes plus 8 zeros, making 10.
    ASSERT_EQ(sent.textArea.size(), 14u);
    EXPECT_EQ(sent.textArea[0], 'd');
    EXPECT_EQ(std::count(sent.textArea.begin() + 4, sent.textArea.end(), 0), 10);
}

TEST_F(WorkingConfigTest, EditsAndSnapshotsFromTwoThreads)
{
    std::thread editor([&] {
        // The editor writes "text" to profiles 0 to 2 and slots 0 to 255 while the loop below
        // takes snapshots.
        for (int i = 0; i < 200; ++i)
            config.SetAssignment(i % 3, i % 256, KeyAssignment{kKindTextBlock, 0, 0, 0, 0}, u"text");
    });
    for (int i = 0; i < 20; ++i) {
        std::lock_guard modelLock(config.ModelLock());
        ASSERT_TRUE(config.TakeSnapshot());
        std::lock_guard sendLock(config.SendLock());
        // Under ModelLock the packed area must match Total() exactly, whatever the editor has done
        // so far.
        EXPECT_EQ(config.Snapshot().textArea.size(), config.Texts().Total());
    }
    editor.join();
}

} // namespace
} // namespace keyvane::model
