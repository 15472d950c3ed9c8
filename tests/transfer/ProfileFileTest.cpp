/*
 * Tests for reading, checking, writing and restoring keyboard profile files. A file is one
 * configuration block of 32832 bytes (a 64-byte header, then 2048 records of 16 bytes, indexed as
 * profile * 512 + key). The block is followed by 32512 bytes per macro and then a text area of
 * terminated UTF-16 strings. Most tests build a file from a WorkingConfig with ImageOf or
 * WriteProfileFile, damage chosen bytes, and check what CheckProfileFile, LoadProfileImage or
 * RestoreFromFile report and keep. Loading and building are done while holding the config's
 * ModelLock.
 */
#include "TestPaths.h"
#include "transfer/ProfileFile.h"

#include "storage/TempFolder.h"
#include "i18n/Prompts.h"
#include "model/MacroRecord.h"
#include "model/WorkingConfig.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace keyvane::transfer {

using namespace keyvane::model;
namespace {

using model::KeyAssignment;

// Prompts double that records every Show call as a key and its arguments, so tests can compare
// message keys. Ask always answers no.
class RecordingPrompts : public i18n::Prompts {
public:
    // Cleared by each case loop before the call under test, so it holds only that call's messages.
    std::vector<std::pair<std::string, std::vector<std::string>>> shown;
    void Show(std::string_view key, const std::vector<std::string>& args) override
    {
        shown.emplace_back(std::string(key), args);
    }
    bool Ask(std::string_view, const std::vector<std::string>&) override { return false; }
};

// Builds a macro whose loop count and actions are derived from id and steps, giving each macro
// distinct bytes. With id 1 and 3 steps, the actions are {50,0x1E,0}, {51,0x1F,1} and {52,0x20,0}.
// steps must fit the actions array.
model::MacroRecord Macro(std::u16string_view name, std::uint16_t id, std::size_t steps)
{
    model::MacroRecord macro = model::NewMacroRecord(name, id);
    macro.fresh = 0;
    macro.loopCount = static_cast<std::uint8_t>(id + 1);
    macro.actionCount = static_cast<std::uint16_t>(steps);
    for (std::size_t i = 0; i < steps; ++i)
        macro.actions[i] = {static_cast<std::uint32_t>(50 + i), static_cast<std::uint16_t>(0x1E + i),
                            static_cast<std::uint16_t>(i % 2)};
    return macro;
}

// Two macros, two texts, records in several profiles (the fourth block included) and light words.
void FillSample(model::WorkingConfig& config)
{
    // Each of the five assignments goes through SetAssignment, so profiles 0 to 3 each get at
    // least one record. Only records 560 and 1288 carry texts: "/usr/bin/calc" is 14 units with
    // its terminator (28 bytes) and "hello" is 6 units (12 bytes). Together they give a 40-byte
    // text area.
    config.InstallEmptyConfig();
    config.InstallMacros({Macro(u"Jump", 1, 3), Macro(u"Run", 4, 1)});
    config.SetAssignment(0, 30, KeyAssignment{model::kKindPlayMacro, 3, 4, 1, 0});
    config.SetAssignment(1, 48, KeyAssignment{model::kKindLaunchProgram, 0, 0, 0, 0}, u"/usr/bin/calc");
    config.SetAssignment(2, 264, KeyAssignment{model::kKindTextBlock, 0x0309, 0, 1, 0}, u"hello");
    config.SetAssignment(2, 30, KeyAssignment{model::kKindSingleKey, 0, 0x171, 0, 0});
    config.SetAssignment(3, 7, KeyAssignment{model::kKindDisabled, 0, 0, 0, 0});
}

// Builds the image under the model lock, as the tests do for every load. It returns an empty
// vector when building fails, so a comparison against it fails instead of dereferencing an empty
// result.
std::vector<std::uint8_t> ImageOf(model::WorkingConfig& config)
{
    std::lock_guard lock(config.ModelLock());
    auto image = BuildProfileImage(config);
    return image ? *image : std::vector<std::uint8_t>{};
}

// Writes a 16-bit field little-endian, matching how the header stores counts and sizes.
void StoreLe16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The header checksum is the low byte of the sum of bytes 0 to 30, stored in byte 31. Mutations
// that should fail only for their field, not for the checksum, call this afterwards.
void FixChecksum(std::vector<std::uint8_t>& bytes)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < 31; ++i)
        sum += bytes[i];
    bytes[31] = static_cast<std::uint8_t>(sum);
}

class ProfileFileTest : public ::testing::Test {
protected:
    TempFolder folder;
    RecordingPrompts prompts;
};

// An empty configuration is exactly one block, with no macros and no text area.
TEST_F(ProfileFileTest, AnEmptyConfigurationIsOneBlock)
{
    model::WorkingConfig config;
    config.InstallEmptyConfig();
    const auto path = folder / "empty.kvp";
    ASSERT_TRUE(WriteProfileFile(config, path, true));
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 32832u);
    // Bytes 4-5 hold version 3, bytes 8-11 the total size 0x8040 = 32832, and bytes 12-13 the
    // record count 0x0800 = 2048. Byte 31 is the checksum: the listed bytes sum to 0x176, whose
    // low byte is 0x76.
    const std::vector<std::uint8_t> header{0x46, 0x44, 0x20, 0x00, 0x03, 0x00, 0x01, 0x00, 0x40, 0x80, 0x00,
                                           0x00, 0x00, 0x08, 0x00, 0x00, 0,    0,    0,    0,    0,    0,
                                           0,    0,    0,    0,    0,    0,    0,    0,    0,    0x76};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 32), header);
    EXPECT_EQ(CheckProfileFile(path, prompts), 1);
}

TEST_F(ProfileFileTest, AFileBuiltByHandFromTheLayoutLoads)
{
    // A hand-built corpus file. The last check requires that building the image again reproduces
    // it exactly.
    const auto path = keyvane::TestSourcePath("fuzz/corpus/ProfileFile/two-macros-and-a-text.kvp");
    ASSERT_EQ(CheckProfileFile(path, prompts), 1);
    model::WorkingConfig config;
    std::lock_guard lock(config.ModelLock());
    ASSERT_TRUE(LoadProfileFile(config, path));
    EXPECT_EQ(config.AssignmentAt(0, 30), (KeyAssignment{model::kKindPlayMacro, 2, 1, 1, 0}));
    EXPECT_EQ(config.AssignmentAt(0, 264), (KeyAssignment{model::kKindSingleKey, 0x0309, 0x171, 0, 0}));
    EXPECT_EQ(config.AssignmentAt(2, 48).kind, model::kKindLaunchProgram);
    // The text index is the record number, here profile 2, key 48.
    EXPECT_EQ(config.Texts().At(2 * 512 + 48).text, u"notepad");
    ASSERT_EQ(config.MacroCount(), 2u);
    const model::MacroRecord& run = config.Macros()[1];
    EXPECT_EQ(run.Name(), u"Run");
    EXPECT_EQ(run.id, 2);
    ASSERT_EQ(run.actionCount, 4);
    EXPECT_EQ(run.actions[1], (model::MacroAction{20, 0x2A, 0}));
    EXPECT_EQ(run.actions[3], (model::MacroAction{0, 0x2A, 1}));
    // Proves the layout is fully determined by the model: nothing in the file is lost on load or
    // invented on write.
    EXPECT_EQ(ImageOf(config), ReadBytes(path)) << "written back byte for byte";
}

TEST_F(ProfileFileTest, TextsArePackedAtEvenOffsetsInRecordOrder)
{
    model::WorkingConfig config;
    config.InstallEmptyConfig();
    // Record order decides, not the order of assignment.
    config.SetAssignment(1, 88, KeyAssignment{model::kKindTextBlock, 0, 0, 0, 0}, u"sixsix");
    // Written second but belongs to record 40, which precedes record 600, so it takes offset 0.
    config.SetAssignment(0, 40, KeyAssignment{model::kKindLaunchProgram, 0, 0, 0, 0}, u"0123456789");
    const std::vector<std::uint8_t> bytes = ImageOf(config);
    // "0123456789" plus its terminator is 11 units (22 bytes) and "sixsix" is 7 units (14 bytes),
    // for a 36-byte area.
    ASSERT_EQ(bytes.size(), 32832u + 36);
    // Byte 4 of a record is the low byte of its text offset within the area.
    EXPECT_EQ(bytes[64 + 40 * 16 + 4], 0);
    EXPECT_EQ(bytes[64 + (512 + 88) * 16 + 4], 22);
    EXPECT_EQ(bytes[16], 36) << "text-area size in the header";
    EXPECT_EQ(bytes[32832], '0');
    // The first text's terminator ends at byte 21, so the next text starts at the even offset 22.
    EXPECT_EQ(bytes[32832 + 20], 0);
    EXPECT_EQ(bytes[32832 + 22], 's');
    EXPECT_EQ(bytes[32832 + 34], 0);
    EXPECT_EQ(bytes[32832 + 35], 0);
}

TEST_F(ProfileFileTest, RoundTripIsByteExact)
{
    model::WorkingConfig original;
    FillSample(original);
    const auto path = folder / "sample.kvp";
    ASSERT_TRUE(WriteProfileFile(original, path, true));
    const std::vector<std::uint8_t> written = ReadBytes(path);
    // One block, two macro sections, then the 28-byte and 12-byte texts.
    ASSERT_EQ(written.size(), 32832u + 2 * 32512 + 28 + 12);
    ASSERT_EQ(CheckProfileFile(path, prompts), 1);

    model::WorkingConfig loaded;
    {
        std::lock_guard lock(loaded.ModelLock());
        ASSERT_TRUE(LoadProfileFile(loaded, path));
    }
    EXPECT_EQ(loaded.AssignmentAt(0, 30), original.AssignmentAt(0, 30));
    EXPECT_EQ(loaded.AssignmentAt(2, 264), original.AssignmentAt(2, 264));
    EXPECT_EQ(loaded.AssignmentAt(3, 7).kind, model::kKindDisabled);
    EXPECT_EQ(loaded.Texts().At(512 + 48).text, u"/usr/bin/calc");
    EXPECT_EQ(loaded.Texts().At(2 * 512 + 264).text, u"hello");
    // Total() equal on both sides shows no text was added, dropped or resized on the way through
    // the file.
    EXPECT_EQ(loaded.Texts().Total(), original.Texts().Total());
    ASSERT_EQ(loaded.MacroCount(), 2u);
    EXPECT_EQ(loaded.MacroIdAt(1), 4);
    // The loaded config writes back the same bytes.
    EXPECT_EQ(ImageOf(loaded), written);
}

TEST_F(ProfileFileTest, CheckFindsBadHeaders)
{
    model::WorkingConfig config;
    FillSample(config);
    const std::vector<std::uint8_t> good = ImageOf(config);
    const auto path = folder / "import.kvp";

    struct Case {
        std::string why;
        std::function<void(std::vector<std::uint8_t>&)> mutate;
        int valid;
        bool formatMessage;
    };
    // valid is the value CheckProfileFile should return. formatMessage says whether exactly one
    // PROFILE_FORMAT_ERROR naming the path is expected. Cases without it must show nothing.
    std::vector<Case> cases{
        {"unchanged", [](auto&) {}, 1, false},
        {"flag 1 is accepted", [](auto& b) { b[30] = 1, FixChecksum(b); }, 1, false},
        {"flag 2", [](auto& b) { b[30] = 2, FixChecksum(b); }, 0, true},
        {"wrong version", [](auto& b) { StoreLe16(b, 4, 4), FixChecksum(b); }, 0, true},
        {"wrong record count", [](auto& b) { StoreLe16(b, 12, 2047), FixChecksum(b); }, 0, true},
        {"total disagrees with the counts", [](auto& b) { b[8] ^= 2, FixChecksum(b); }, 0, true},
        {"101 macros, sizes adding up",
         [](auto& b) {
             // 101 macros with a header total that matches them, so only the macro limit can
             // reject it.
             StoreLe16(b, 14, 101);
             const std::uint32_t total = 32832 + 101 * 32512 + 28 + 12;
             b[8] = static_cast<std::uint8_t>(total), b[9] = static_cast<std::uint8_t>(total >> 8);
             b[10] = static_cast<std::uint8_t>(total >> 16), b[11] = static_cast<std::uint8_t>(total >> 24);
             FixChecksum(b);
         },
         0, true},
        {"file shorter than its header says (not checked here)", [](auto& b) { b.erase(b.end() - 2, b.end()); }, 1, false},
        {"smaller than a block", [](auto& b) { b.resize(32831); }, 0, false},
        {"empty file", [](auto& b) { b.clear(); }, 0, false},
    };
    // Flipping any header byte without repairing the checksum must be caught, one case per byte 0
    // to 30.
    for (std::size_t i = 0; i < 31; ++i)
        cases.push_back(
            {"byte " + std::to_string(i) + " changed without the checksum", [i](auto& b) { b[i] ^= 0x10; }, 0, true});

    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        c.mutate(bytes);
        WriteBytes(path, bytes);
        prompts.shown.clear();
        EXPECT_EQ(CheckProfileFile(path, prompts), c.valid) << c.why;
        if (c.formatMessage) {
            ASSERT_EQ(prompts.shown.size(), 1u) << c.why;
            EXPECT_EQ(prompts.shown[0].first, "PROFILE_FORMAT_ERROR") << c.why;
            EXPECT_EQ(prompts.shown[0].second, std::vector<std::string>{path.string()}) << c.why;
        } else {
            EXPECT_TRUE(prompts.shown.empty()) << c.why;
        }
    }
    prompts.shown.clear();
    // A missing path and a folder both give 0 without any message.
    EXPECT_EQ(CheckProfileFile(folder / "missing.kvp", prompts), 0);
    EXPECT_EQ(CheckProfileFile(folder.Path(), prompts), 0) << "a folder";
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ProfileFileTest, MalformedFilesLoadAsFarAsTheyGo)
{
    model::WorkingConfig sample;
    FillSample(sample);
    const std::vector<std::uint8_t> good = ImageOf(sample);
    // The text area starts after the block and the two 32512-byte macros.
    const std::size_t textArea = 32832 + 2 * 32512;
    // Record 1288 is profile 2, key 264, which carries "hello" at offset 28. Byte 4 onwards is its
    // text offset.
    const std::size_t helloRecord = 64 + (2 * 512 + 264) * 16;

    struct Case {
        std::string why;
        std::function<void(std::vector<std::uint8_t>&)> mutate;
        bool result;
        bool block;
        std::size_t macros;
        std::size_t texts;
    };
    // result is what LoadProfileImage returns. block, macros and texts are what it leaves
    // installed, showing that loading keeps whatever parsed before the fault.
    const std::vector<Case> cases{
        {"sound file", [](auto&) {}, true, true, 2, 2},
        {"shorter than a block", [](auto& b) { b.resize(32831); }, false, false, 0, 0},
        {"cut inside the second macro", [](auto& b) { b.resize(32832 + 32512 + 100); }, false, true, 1, 0},
        {"cut inside the text area", [&](auto& b) { b.resize(textArea + 30); }, false, true, 2, 1},
        {"4001 actions", [](auto& b) { StoreLe16(b, 32832 + 32512 + 508, 4001); }, false, true, 2, 2},
        {"text without terminator", [&](auto& b) { b[b.size() - 2] = 'x'; }, false, true, 2, 1},
        {"text offset outside the area", [&](auto& b) { StoreLe16(b, helloRecord + 4, 40); }, false, true, 2, 1},
        {"text offset far outside", [&](auto& b) { b[helloRecord + 7] = 0xFF; }, false, true, 2, 1},
        {"odd offset is rounded down", [&](auto& b) { b[helloRecord + 4] |= 1; }, true, true, 2, 2},
        {"longer than its header says", [](auto& b) { b.push_back(0); }, false, true, 2, 2},
        {"kind 0 with a value gets no text",
         [&](auto& b) { StoreLe16(b, 64 + 5 * 16, 0), StoreLe16(b, 64 + 5 * 16 + 4, 2); }, true, true, 2, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        c.mutate(bytes);
        model::WorkingConfig config;
        std::lock_guard lock(config.ModelLock());
        // On failure, loading still keeps the parts that parsed.
        EXPECT_EQ(LoadProfileImage(config, bytes), c.result) << c.why;
        EXPECT_EQ(config.HasBlock(), c.block) << c.why;
        EXPECT_EQ(config.MacroCount(), c.macros) << c.why;
        std::size_t texts = 0;
        // Counts the records with a text, checking every record index.
        for (std::size_t r = 0; r < model::kRecordCount; ++r)
            texts += config.Texts().Has(r) ? 1 : 0;
        EXPECT_EQ(texts, c.texts) << c.why;
        // An action count above 4000 must never reach the model, even on a partial load.
        for (const auto& macro : config.Macros())
            EXPECT_LE(macro.actionCount, 4000) << c.why;
    }
}

TEST_F(ProfileFileTest, AHeaderWithTooManyMacrosKeepsTheFirstHundred)
{
    model::WorkingConfig config;
    config.InstallEmptyConfig();
    std::vector<model::MacroRecord> library;
    // The 101st macro goes past the 100 the loader accepts.
    for (std::uint16_t id = 1; id <= 101; ++id)
        library.push_back(Macro(u"m", id, 0));
    config.InstallMacros(std::move(library));
    const std::vector<std::uint8_t> bytes = ImageOf(config);
    ASSERT_EQ(bytes.size(), 32832u + 101 * 32512);

    model::WorkingConfig loaded;
    std::lock_guard lock(loaded.ModelLock());
    // Too many macros fails the load, yet the first 100 are installed.
    EXPECT_FALSE(LoadProfileImage(loaded, bytes));
    EXPECT_EQ(loaded.MacroCount(), 100u);
}

TEST_F(ProfileFileTest, AMissingFileInstallsNothing)
{
    model::WorkingConfig config;
    std::lock_guard lock(config.ModelLock());
    EXPECT_FALSE(LoadProfileFile(config, folder / "nothing"));
    EXPECT_FALSE(config.HasBlock());
}

TEST_F(ProfileFileTest, SaveWritesOnlyAnExistingProfileFile)
{
    model::WorkingConfig config;
    FillSample(config);
    const auto profileFile = folder / "$Profile0";
    // Save refuses when the target does not exist and does not create it.
    EXPECT_FALSE(SaveToProfileFile(config, profileFile, true));
    EXPECT_FALSE(std::filesystem::exists(profileFile));
    // Once the file exists, any content is replaced by the full image.
    WriteText(profileFile, "old");
    EXPECT_TRUE(SaveToProfileFile(config, profileFile, true));
    EXPECT_EQ(ReadBytes(profileFile), ImageOf(config));
}

TEST_F(ProfileFileTest, FailedWritesLeaveTheOldFile)
{
    model::WorkingConfig config;
    FillSample(config);
    // The parent folder does not exist, so the write must fail.
    EXPECT_FALSE(WriteProfileFile(config, folder / "no-such-folder" / "x.kvp", true));

    // Without a block there is nothing to write. Both WriteProfileFile and BackupToFile must fail
    // and leave the existing file as it was.
    config.ReleaseBlock();
    const auto path = folder / "kept.kvp";
    WriteText(path, "old");
    EXPECT_FALSE(WriteProfileFile(config, path, true)) << "no block to write";
    EXPECT_FALSE(BackupToFile(config, path));
    EXPECT_EQ(ReadText(path), "old");

    // Root ignores folder permissions, so the read-only case is only meaningful for other users.
    if (::geteuid() != 0) {
        FillSample(config);
        std::filesystem::permissions(folder.Path(),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_FALSE(WriteProfileFile(config, path, true)) << "read-only folder";
        // Write access is restored so the check can read the file and the temporary folder can be
        // removed.
        std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
        EXPECT_EQ(ReadText(path), "old");
    }
}

TEST_F(ProfileFileTest, BackupWritesTheWorkingConfiguration)
{
    model::WorkingConfig config;
    FillSample(config);
    const auto path = folder / "backup.kvp";
    ASSERT_TRUE(BackupToFile(config, path));
    EXPECT_EQ(ReadBytes(path), ImageOf(config));
}

TEST_F(ProfileFileTest, RestoreReplacesSavesAndSendsAllProfiles)
{
    model::WorkingConfig source;
    FillSample(source);
    const auto importFile = folder / "import.kvp";
    ASSERT_TRUE(WriteProfileFile(source, importFile, true));
    const auto profileFile = folder / "$Profile0";
    WriteText(profileFile, "stale");

    model::WorkingConfig config;
    config.InstallEmptyConfig();
    config.SetAssignment(0, 99, KeyAssignment{model::kKindDisabled, 0, 0, 0, 0});
    ASSERT_TRUE(config.IsChanged());
    int sends = 0;
    int refreshes = 0;
    // The first action sends the configuration and returns its result; it checks the load has
    // already happened. The second action refreshes.
    RestoreActions actions{[&] {
                               ++sends;
                               EXPECT_EQ(config.MacroCount(), 2u) << "sent after the load";
                               return 1;
                           },
                           [&] { ++refreshes; }};
    // After a successful restore, the import is loaded, the profile file is overwritten with it,
    // send and refresh each run once, and the config is marked unchanged.
    EXPECT_TRUE(RestoreFromFile(config, importFile, profileFile, prompts, actions));
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(config.IsChanged());
    // The restore replaced the earlier assignment, which was not in the file, with a default one.
    EXPECT_EQ(config.AssignmentAt(0, 99), KeyAssignment{});
    EXPECT_EQ(config.Texts().At(512 + 48).text, u"/usr/bin/calc");
    // The stale profile file now holds the imported bytes.
    EXPECT_EQ(ReadBytes(profileFile), ReadBytes(importFile));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ProfileFileTest, RestoreOfAFileThatDoesNotLoadChangesNothing)
{
    model::WorkingConfig sample;
    FillSample(sample);
    const std::vector<std::uint8_t> good = ImageOf(sample);
    const std::size_t calcRecord = 64 + (512 + 48) * 16;
    // A zeroed block whose first byte is changed, so its header is wrong while its size is enough.
    std::vector<std::uint8_t> badHeader(32832);
    badHeader[0] = 'X';

    struct Case {
        std::string why;
        std::function<void(std::vector<std::uint8_t>&)> mutate;
        ProfileFault fault;
        std::vector<std::string> messages;
    };
    // Every fault must leave the config, the profile file and the keyboard untouched. Only a bad
    // header adds a format message ahead of the import message.
    const std::vector<Case> cases{
        {"too small", [](auto& b) { b.resize(100); }, ProfileFault::TooSmall, {"MAIN_PROMPT_INPORT"}},
        {"bad header", [&](auto& b) { b = badHeader; }, ProfileFault::BadHeader,
         {"PROFILE_FORMAT_ERROR", "MAIN_PROMPT_INPORT"}},
        {"cut inside the second macro", [](auto& b) { b.resize(40000); }, ProfileFault::WrongLength,
         {"MAIN_PROMPT_INPORT"}},
        {"cut inside the text area", [](auto& b) { b.erase(b.end() - 4, b.end()); }, ProfileFault::WrongLength,
         {"MAIN_PROMPT_INPORT"}},
        {"one trailing byte", [](auto& b) { b.push_back(0); }, ProfileFault::WrongLength, {"MAIN_PROMPT_INPORT"}},
        {"a text outside the text area", [&](auto& b) { b[calcRecord + 4] = 200; }, ProfileFault::TextOutsideArea,
         {"MAIN_PROMPT_INPORT"}},
        {"4001 actions", [](auto& b) { StoreLe16(b, 32832 + 32512 + 508, 4001); }, ProfileFault::BadMacro,
         {"MAIN_PROMPT_INPORT"}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        c.mutate(bytes);
        const auto importFile = folder / "bad.kvp";
        WriteBytes(importFile, bytes);
        const auto profileFile = folder / "$Profile0";
        WriteText(profileFile, "old");
        model::WorkingConfig config;
        config.InstallEmptyConfig();
        config.SetAssignment(0, 99, KeyAssignment{model::kKindDisabled, 0, 0, 0, 0});
        int sends = 0;
        int refreshes = 0;
        prompts.shown.clear();
        // Each case gets a fresh file, an "old" profile file and a changed config, so any write,
        // send or reset would show.
        const RestoreOutcome outcome = RestoreFromFile(config, importFile, profileFile, prompts,
                                                       RestoreActions{[&] { return ++sends; }, [&] { ++refreshes; }});
        EXPECT_FALSE(outcome) << c.why;
        EXPECT_EQ(outcome.fault, c.fault) << c.why << ": " << DescribeProfileFault(outcome.fault);
        std::vector<std::string> keys;
        for (const auto& message : prompts.shown)
            keys.push_back(message.first);
        EXPECT_EQ(keys, c.messages) << c.why;
        EXPECT_EQ(sends, 0) << c.why;
        EXPECT_EQ(refreshes, 0) << c.why;
        // The profile file is only written once the import has loaded.
        EXPECT_EQ(ReadText(profileFile), "old") << c.why;
        EXPECT_EQ(config.AssignmentAt(0, 99).kind, model::kKindDisabled) << c.why;
        EXPECT_EQ(config.MacroCount(), 0u) << c.why;
        EXPECT_TRUE(config.IsChanged()) << c.why;
    }
}

// Restore marks the configuration unchanged only when the keyboard took it; otherwise Apply stays enabled and the
// user is told that the keyboard was not updated.
TEST_F(ProfileFileTest, RestoreTellsWhetherTheKeyboardTookIt)
{
    model::WorkingConfig source;
    FillSample(source);
    const auto importFile = folder / "import.kvp";
    ASSERT_TRUE(WriteProfileFile(source, importFile, true));
    struct Case {
        const char* why;
        std::function<int()> send;
        bool changedAfter;
        std::vector<std::string> messages;
    };
    // Only a send result of 1 counts as taken. A negative result, 0 and an empty send function all
    // keep the config changed and show MAIN_RESTORE_NOT_SENT.
    const std::vector<Case> cases{
        {"sent", [] { return 1; }, false, {}},
        {"the keyboard refused a write", [] { return -4; }, true, {"MAIN_RESTORE_NOT_SENT"}},
        {"the snapshot could not be sent", [] { return 0; }, true, {"MAIN_RESTORE_NOT_SENT"}},
        {"nothing to send with", {}, true, {"MAIN_RESTORE_NOT_SENT"}},
    };
    for (const Case& c : cases) {
        model::WorkingConfig config;
        config.InstallEmptyConfig();
        // Starts unchanged so that IsChanged afterwards shows only what the restore decided.
        config.MarkUnchanged();
        prompts.shown.clear();
        const RestoreOutcome outcome =
            RestoreFromFile(config, importFile, folder / "$Profile0", prompts, RestoreActions{c.send, {}});
        EXPECT_TRUE(outcome) << c.why << ": the file itself was sound";
        EXPECT_EQ(config.MacroCount(), 2u) << c.why << ": the file was loaded; only the keyboard may have failed";
        EXPECT_EQ(config.IsChanged(), c.changedAfter) << c.why;
        std::vector<std::string> keys;
        for (const auto& message : prompts.shown)
            keys.push_back(message.first);
        EXPECT_EQ(keys, c.messages) << c.why;
    }
    // Restoring into the source config with a refused send, to read the send's own result from the
    // outcome.
    RestoreOutcome failed =
        RestoreFromFile(source, importFile, folder / "$Profile0", prompts, RestoreActions{[] { return -4; }, {}});
    EXPECT_EQ(failed.sendResult, -4) << "the send's own result is reported";
}

// A file of one block whose text area is `area` and whose kind-6 records (the first `records`) all point at
// offset 0 of it.
std::vector<std::uint8_t> SharedTextFile(const std::vector<std::uint8_t>& area, std::size_t records)
{
    // A default block, whose records become kind-6 text records with text offset 0 for the first
    // records entries.
    ConfigBlock block = NewEmptyConfig();
    for (std::size_t r = 0; r < records; ++r)
        block.records[r] = KeyAssignment{model::kKindTextBlock, 0, 0, 0, 0};
    // Sets the header's sizes for no macros and an area of area.size() bytes, so the total agrees
    // with the bytes appended below.
    EXPECT_TRUE(block.RewriteFileHeader(0, area.size()));
    std::vector<std::uint8_t> bytes(32832);
    // Serializes the block into the first 32832 bytes; the text area follows.
    block.Serialize(std::span(bytes).first<32832>());
    bytes.insert(bytes.end(), area.begin(), area.end());
    return bytes;
}

std::vector<std::uint8_t> TextArea(std::size_t units)
{
    // units 'a' characters as UTF-16LE followed by a zero terminator: 2 * (units + 1) bytes.
    // TextArea(2) gives 61 00 61 00 00 00.
    std::vector<std::uint8_t> area(2 * (units + 1), 0);
    for (std::size_t i = 0; i < units; ++i)
        area[2 * i] = 'a';
    return area;
}

TEST_F(ProfileFileTest, TextsAreBoundedByTheirRecordAndTheirArea)
{
    struct Case {
        std::string why;
        std::vector<std::uint8_t> file;
        ProfileFault fault;
        std::size_t texts;
    };
    // Many records can share one offset. The first case is refused on length before any text is
    // kept. In the second, each 1000-unit text fits but 2048 copies exceed the 2002-byte area, so
    // only one is kept. The last two cases probe kMaxProfileTextUnits from both sides.
    const std::vector<Case> cases{
        {"2048 records on one 100 000-character text", SharedTextFile(TextArea(100000), 2048),
         ProfileFault::TextTooLong, 0},
        {"2048 records on one 1000-character text", SharedTextFile(TextArea(1000), 2048),
         ProfileFault::TextsExceedArea, 1},
        {"the longest text", SharedTextFile(TextArea(kMaxProfileTextUnits), 1), ProfileFault::None, 1},
        {"one unit longer", SharedTextFile(TextArea(kMaxProfileTextUnits + 1), 1), ProfileFault::TextTooLong, 0},
    };
    for (const Case& c : cases) {
        // Parsing alone reports the fault and the texts it kept, without touching a config.
        const ProfileParse parse = ParseProfileImage(c.file);
        EXPECT_EQ(parse.fault, c.fault) << c.why << ": " << DescribeProfileFault(parse.fault);
        EXPECT_EQ(parse.content.texts.size(), c.texts) << c.why;
        model::WorkingConfig config;
        std::lock_guard lock(config.ModelLock());
        // Loading succeeds only when parsing found no fault.
        EXPECT_EQ(LoadProfileImage(config, c.file), c.fault == ProfileFault::None) << c.why;
        // Shared offsets must never make the installed text memory grow past the file's own size.
        EXPECT_LE(config.Texts().Total(), c.file.size()) << c.why;
    }
}

TEST_F(ProfileFileTest, AFileLargerThanTheFormatIsRefusedUnread)
{
    // A valid header in front of a sparse file one byte beyond the largest file of the format.
    model::WorkingConfig sample;
    sample.InstallEmptyConfig();
    std::vector<std::uint8_t> bytes = ImageOf(sample);
    const auto path = folder / "huge.kvp";
    WriteBytes(path, bytes);
    // Extended sparsely, so the file is large on disk without writing its contents.
    std::filesystem::resize_file(path, kMaxProfileFileSize + 1);
    EXPECT_EQ(CheckProfileFile(path, prompts), 0);
    // The size alone decides: the refusal is TooLarge, and CheckProfileFile and LoadProfileFile
    // also refuse without installing a block.
    EXPECT_EQ(ReadProfileImport(path, prompts).fault, ProfileFault::TooLarge);
    model::WorkingConfig config;
    std::lock_guard lock(config.ModelLock());
    EXPECT_FALSE(LoadProfileFile(config, path));
    EXPECT_FALSE(config.HasBlock());
}

} // namespace
} // namespace keyvane::transfer
