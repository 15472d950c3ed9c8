// keyvanectl backup and restore against the emulated keyboard.
#include "CtlTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace keyvane::ctl::test {
namespace {

using emulator::Emulator;
using emulator::Model;

std::vector<uint8_t> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool sentImages(const Emulator& keyboard)
{
    const auto log = keyboard.RequestLog();
    return std::any_of(log.begin(), log.end(), [](const auto& r) { return r[3] == 0x08 || r[3] == 0x0A; });
}

class BackupCommandTest : public ::testing::TestWithParam<Model> {
protected:
    void SetUp() override { keyboard.Plug(); }

    EmulatedRoot root;
    Emulator keyboard{root.Options(GetParam())};
};

TEST_P(BackupCommandTest, BackupThenRestoreBringsTheKeyTablesBack)
{
    // Profile 2 with two keys swapped: both become single-key assignments of each other.
    auto changed = keyboard.KeyTable(1);
    std::swap_ranges(changed.begin(), changed.begin() + 3, changed.begin() + 3);
    ASSERT_NE(changed, keyboard.KeyTable(1));
    keyboard.SetKeyTable(1, changed);
    const auto profile1 = keyboard.KeyTable(0);

    const auto file = root.Path() / "mine.kvp";
    const CtlRun backup = RunCtl({"backup", file.string()});
    ASSERT_EQ(backup.status, kExitOk) << backup.err;
    ASSERT_TRUE(std::filesystem::exists(file));

    keyboard.SetKeyTable(1, keyboard.DefaultKeyTable());
    keyboard.ClearRequestLog();
    const CtlRun restore = RunCtl({"restore", file.string(), "--json"});
    ASSERT_EQ(restore.status, kExitOk) << restore.err;
    EXPECT_EQ(nlohmann::json::parse(restore.out)["macros"], 0);
    EXPECT_EQ(keyboard.KeyTable(1), changed);
    EXPECT_EQ(keyboard.KeyTable(0), profile1);
    EXPECT_FALSE(std::filesystem::exists(root.UserDataFolder() / "$Profile0"))
        << "the per-user profile file is only replaced when it exists";
}

TEST_P(BackupCommandTest, RestoreReplacesAnExistingProfileFile)
{
    const auto file = root.Path() / "mine.kvp";
    ASSERT_EQ(RunCtl({"backup", file.string()}).status, kExitOk);
    const auto profileFile = root.UserDataFolder() / "$Profile0";
    std::filesystem::create_directories(profileFile.parent_path());
    std::ofstream(profileFile) << "old";
    ASSERT_EQ(RunCtl({"restore", file.string()}).status, kExitOk);
    EXPECT_EQ(fileBytes(profileFile), fileBytes(file));
}

TEST_P(BackupCommandTest, InvalidFilesNeverReachTheKeyboard)
{
    const auto good = root.Path() / "good.kvp";
    ASSERT_EQ(RunCtl({"backup", good.string()}).status, kExitOk);
    auto bytes = fileBytes(good);

    struct Case {
        const char* name;
        std::vector<uint8_t> content;
    };
    auto corrupt = bytes;
    corrupt[31] ^= 0xFF; // header checksum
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
        EXPECT_FALSE(sentImages(keyboard));
    }
    EXPECT_EQ(RunCtl({"restore", (root.Path() / "missing.kvp").string()}).status, kExitInvalidFile);
}

TEST_P(BackupCommandTest, DeviceFailures)
{
    const auto file = root.Path() / "mine.kvp";
    ASSERT_EQ(RunCtl({"backup", file.string()}).status, kExitOk);
    keyboard.Unplug();
    EXPECT_EQ(RunCtl({"backup", (root.Path() / "other.kvp").string()}).status, kExitDeviceFailure);
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "other.kvp"));
    EXPECT_EQ(RunCtl({"restore", file.string()}).status, kExitDeviceFailure);

    keyboard.Plug();
    keyboard.AnswerStatus(0xFF, 3); // a chunk of the first key table
    EXPECT_EQ(RunCtl({"backup", file.string() + ".2"}).status, kExitDeviceFailure);
    EXPECT_EQ(RunCtl({"backup"}).status, kExitUsage);
}

INSTANTIATE_TEST_SUITE_P(BothModels, BackupCommandTest,
                         ::testing::Values(Model::Kx7_0C45_7672, Model::Kx7_320F_5063),
                         [](const auto& info) { return info.param == Model::Kx7_0C45_7672 ? "Kx7_7672" : "Kx7_5063"; });

} // namespace
} // namespace keyvane::ctl::test
