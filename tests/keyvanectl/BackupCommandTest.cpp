// keyvanectl backup and restore against the emulated keyboard.
#include "CtlTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/MacroRecord.h"
#include "model/WorkingConfig.h"
#include "transfer/ProfileFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <fstream>
#include <iterator>

namespace keyvane::ctl::test {
namespace {

using emulator::Emulator;
using emulator::Model;

// Each test runs once per keyboard model, against a plugged emulated keyboard in a private root.
class BackupCommandTest : public KeyboardRig {};

TEST_P(BackupCommandTest, BackupThenRestoreBringsTheKeyTablesBack)
{
    // Profile 2 with two keys swapped: both become single-key assignments of each other.
    auto changed = keyboard.KeyTable(1);
    // Entries 0 to 2 change places with entries 3 to 5.
    std::swap_ranges(changed.begin(), changed.begin() + 3, changed.begin() + 3);
    // If those entries were equal, the swap would change nothing and the round trip would prove
    // nothing.
    ASSERT_NE(changed, keyboard.KeyTable(1));
    keyboard.SetKeyTable(1, changed);
    const auto profile1 = keyboard.KeyTable(0);

    const auto file = root.Path() / "mine.kvp";
    const CtlRun backup = RunCtl({"backup", file.string()});
    ASSERT_EQ(backup.status, kExitOk) << backup.err;
    ASSERT_TRUE(std::filesystem::exists(file));

    // The default table goes back so that only the restore can return the swapped one. The log is
    // cleared so only the restore's requests are seen.
    keyboard.SetKeyTable(1, keyboard.DefaultKeyTable());
    keyboard.ClearRequestLog();
    const CtlRun restore = RunCtl({"restore", file.string(), "--json"});
    ASSERT_EQ(restore.status, kExitOk) << restore.err;
    // No macros were installed, so the restore reports none.
    EXPECT_EQ(nlohmann::json::parse(restore.out)["macros"], 0);
    EXPECT_EQ(keyboard.KeyTable(1), changed);
    // Profile 1 must come through the round trip unchanged as well.
    EXPECT_EQ(keyboard.KeyTable(0), profile1);
    EXPECT_FALSE(std::filesystem::exists(root.UserDataFolder() / "$Profile0"))
        << "the per-user profile file is only replaced when it exists";
}

// When the per-user profile file exists, restore replaces its contents with exactly the bytes of
// the backup file.
TEST_P(BackupCommandTest, RestoreReplacesAnExistingProfileFile)
{
    const auto file = root.Path() / "mine.kvp";
    ASSERT_EQ(RunCtl({"backup", file.string()}).status, kExitOk);
    const auto profileFile = root.UserDataFolder() / "$Profile0";
    std::filesystem::create_directories(profileFile.parent_path());
    std::ofstream(profileFile) << "old";
    ASSERT_EQ(RunCtl({"restore", file.string()}).status, kExitOk);
    EXPECT_EQ(FileBytes(profileFile), FileBytes(file));
}

// A file that does not load is rejected with the invalid-file status and a message, and no key
// table or macro area is sent.
TEST_P(BackupCommandTest, InvalidFilesNeverReachTheKeyboard)
{
    const auto good = root.Path() / "good.kvp";
    ASSERT_EQ(RunCtl({"backup", good.string()}).status, kExitOk);
    auto bytes = FileBytes(good);

    struct Case {
        const char* name;
        std::vector<uint8_t> content;
    };
    auto corrupt = bytes;
    corrupt[31] ^= 0xFF; // header checksum
    // 32 000 bytes is less than a full backup, which a later test shows to be larger than that.
    const Case cases[] = {
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"bad checksum", corrupt},
        {"truncated", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 32000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = root.Path() / "bad.kvp";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.content.data()), static_cast<std::streamsize>(c.content.size()));
        keyboard.ClearRequestLog();
        const CtlRun run = RunCtl({"restore", path.string()});
        EXPECT_EQ(run.status, kExitInvalidFile);
        EXPECT_FALSE(run.err.empty());
        EXPECT_FALSE(SentImages());
    }
    // A path with no file behind it is also an invalid file, not a device failure.
    EXPECT_EQ(RunCtl({"restore", (root.Path() / "missing.kvp").string()}).status, kExitInvalidFile);
}

// A profile file of `macros` macros and one program text, with a valid header.
std::vector<uint8_t> bigProfileFile(std::size_t macros)
{
    // The image is built with the program's own model instead of the emulator, so a test can
    // damage a file whose contents it knows. The macros are numbered from 1 upward, and assignment
    // 30 of table 0 launches a program.
    model::WorkingConfig config;
    config.InstallEmptyConfig();
    std::vector<model::MacroRecord> library;
    for (std::size_t i = 0; i < macros; ++i)
        library.push_back(model::NewMacroRecord(u"m", static_cast<std::uint16_t>(i + 1)));
    config.InstallMacros(std::move(library));
    config.SetAssignment(0, 30, model::KeyAssignment{model::kKindLaunchProgram, 0, 0, 0, 0}, u"/usr/bin/calc");
    // BuildProfileImage runs with the model lock held, taken after all the changes above.
    std::lock_guard lock(config.ModelLock());
    return transfer::BuildProfileImage(config).value();
}

TEST_P(BackupCommandTest, RestoreOfAFileThatDoesNotLoadChangesNothing)
{
    const std::vector<uint8_t> full = bigProfileFile(100);
    // The text area is the last 28 bytes of the image, so cutting at textArea + 4 keeps four bytes
    // of it.
    const std::size_t textArea = full.size() - 28;
    auto trailing = full;
    trailing.push_back(0);
    auto outside = full;
    outside[64 + 30 * 16 + 5] = 0x01; // the text's offset: 256, beyond the 28-byte area
    struct Case {
        const char* name;
        std::vector<uint8_t> content;
        const char* reason;
    };
    const Case cases[] = {
        {"cut to 40 000 bytes", std::vector<uint8_t>(full.begin(), full.begin() + 40000), "shorter or longer"},
        {"cut inside the text area", std::vector<uint8_t>(full.begin(), full.begin() + textArea + 4),
         "shorter or longer"},
        {"one trailing byte", trailing, "shorter or longer"},
        {"a text outside the text area", outside, "outside the text area"},
    };
    const auto profileFile = root.UserDataFolder() / "$Profile0";
    std::filesystem::create_directories(profileFile.parent_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a per-user file holding "old", so the final check shows that a
        // failed restore left it alone.
        std::ofstream(profileFile, std::ios::trunc) << "old";
        const auto path = root.Path() / "cut.kvp";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.content.data()), static_cast<std::streamsize>(c.content.size()));
        keyboard.ClearRequestLog();
        const CtlRun run = RunCtl({"restore", path.string()});
        EXPECT_EQ(run.status, kExitInvalidFile);
        // The message must name the reason: a size that does not match, or a text offset outside
        // the text area.
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_FALSE(SentImages());
        EXPECT_EQ(FileBytes(profileFile), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
}

TEST_P(BackupCommandTest, AFailedSendAfterAGoodLoadIsADeviceFailure)
{
    const auto file = root.Path() / "mine.kvp";
    ASSERT_EQ(RunCtl({"backup", file.string()}).status, kExitOk);
    // Fail the first image request of a restore that otherwise goes through.
    keyboard.ClearRequestLog();
    ASSERT_EQ(RunCtl({"restore", file.string()}).status, kExitOk);
    const auto log = keyboard.RequestLog();
    const auto image = std::find_if(log.begin(), log.end(), [](const auto& r) { return r[3] == 0x08 || r[3] == 0x0A; });
    ASSERT_NE(image, log.end());
    keyboard.ClearRequestLog();
    // Status 0xFF is answered at the position of the first key-table or macro-area request of the
    // successful restore. This relies on the second restore sending the same requests in the same
    // order.
    keyboard.AnswerStatus(0xFF, static_cast<int>(image - log.begin()));
    const CtlRun run = RunCtl({"restore", file.string()});
    EXPECT_EQ(run.status, kExitDeviceFailure);
    EXPECT_NE(run.err.find("sending the profiles"), std::string::npos) << run.err;
}

TEST_P(BackupCommandTest, BackupFollowsLinksAndRefusesWhatIsNoRegularFile)
{
    // A link is followed: the file it names is replaced in its own folder, the link stays.
    const auto elsewhere = root.Path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::ofstream(elsewhere / "real.kvp") << "old";
    const auto link = root.Path() / "link.kvp";
    // The link target is relative, so it is resolved from the link's own folder.
    std::filesystem::create_symlink("elsewhere/real.kvp", link);
    ASSERT_EQ(RunCtl({"backup", link.string()}).status, kExitOk);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // A size above 32 000 bytes shows the three-byte file was replaced by a full backup.
    EXPECT_GT(std::filesystem::file_size(elsewhere / "real.kvp"), 32000u);

    const auto fifo = root.Path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = root.Path() / "folder";
    std::filesystem::create_directories(folder);
    // A fifo, a folder and a character device are each refused. The checks after the loop show
    // they keep their type.
    for (const auto& target : {fifo, folder, std::filesystem::path("/dev/null")}) {
        SCOPED_TRACE(target.string());
        keyboard.ClearRequestLog();
        const CtlRun run = RunCtl({"backup", target.string()});
        EXPECT_EQ(run.status, kExitInvalidFile);
        EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
    }
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// The message names the write and the system's error text, and does not blame a read.
TEST_P(BackupCommandTest, AFailedWriteSaysWhatFailed)
{
    const auto missing = root.Path() / "no-such-folder" / "mine.kvp";
    const CtlRun run = RunCtl({"backup", missing.string()});
    EXPECT_EQ(run.status, kExitInvalidFile);
    EXPECT_NE(run.err.find("writing " + missing.string() + " failed: No such file or directory"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("reading"), std::string::npos) << run.err;
}

TEST_P(BackupCommandTest, DeviceFailures)
{
    const auto file = root.Path() / "mine.kvp";
    ASSERT_EQ(RunCtl({"backup", file.string()}).status, kExitOk);
    // With the keyboard unplugged, both commands end as device failures, and the failed backup
    // leaves no file behind.
    keyboard.Unplug();
    EXPECT_EQ(RunCtl({"backup", (root.Path() / "other.kvp").string()}).status, kExitDeviceFailure);
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "other.kvp"));
    EXPECT_EQ(RunCtl({"restore", file.string()}).status, kExitDeviceFailure);

    keyboard.Plug();
    keyboard.AnswerStatus(0xFF, 3); // a chunk of the first key table
    EXPECT_EQ(RunCtl({"backup", file.string() + ".2"}).status, kExitDeviceFailure);
    // Backup with no file argument is a usage error.
    EXPECT_EQ(RunCtl({"backup"}).status, kExitUsage);
}

// Each instance is named after its model through ModelTestName.
INSTANTIATE_TEST_SUITE_P(BothModels, BackupCommandTest,
                         ::testing::Values(Model::Kx7_0C45_7672, Model::Kx7_320F_5063),
                         ModelTestName);

} // namespace
} // namespace keyvane::ctl::test
