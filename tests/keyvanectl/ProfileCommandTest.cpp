// keyvanectl profile against emulated keyboards.
#include "CtlTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace keyvane::ctl::test {
namespace {

using emulator::Emulator;
using emulator::Model;

// SetActiveProfile(2) must read back as exactly "Active profile:  3\n". The command counts from 1.
TEST(ProfileCommand, ShowsAndChangesTheActiveProfile)
{
    EmulatedRoot root;
    Emulator keyboard(root.Options(Model::Kx7_320F_5063));
    keyboard.SetActiveProfile(2);
    keyboard.Plug();

    const CtlRun shown = RunCtl({"profile"});
    ASSERT_EQ(shown.status, kExitOk) << shown.err;
    EXPECT_EQ(shown.out, "Active profile:  3\n");

    struct Case {
        const char* number;
        int deviceProfile;
    };
    // Each number is given from 1. Byte 10 of the device info must then hold the index from 0, and
    // a separate read must agree with it.
    for (const Case c : {Case{"1", 0}, Case{"2", 1}, Case{"3", 2}}) {
        SCOPED_TRACE(c.number);
        const CtlRun set = RunCtl({"profile", c.number, "--json"});
        ASSERT_EQ(set.status, kExitOk) << set.err;
        EXPECT_EQ(nlohmann::json::parse(set.out)["activeProfile"], c.deviceProfile + 1);
        EXPECT_EQ(keyboard.DeviceInfo()[10], c.deviceProfile);
        EXPECT_EQ(nlohmann::json::parse(RunCtl({"profile", "--json"}).out)["activeProfile"], c.deviceProfile + 1);
    }
}

TEST(ProfileCommand, UsageErrorsSendNothing)
{
    EmulatedRoot root;
    Emulator keyboard(root.Options(Model::Kx7_0C45_7672));
    keyboard.Plug();
    // Zero, out of range, negative, and non-numeric arguments are all usage errors.
    for (const char* bad : {"0", "4", "-1", "two"}) {
        SCOPED_TRACE(bad);
        const CtlRun run = RunCtl({"profile", bad});
        EXPECT_EQ(run.status, kExitUsage);
        EXPECT_FALSE(run.err.empty());
    }
    EXPECT_EQ(RunCtl({"profile", "1", "2"}).status, kExitUsage);
    // The log is never cleared in this test, so an empty log shows that no invocation sent even a
    // read.
    EXPECT_TRUE(keyboard.RequestLog().empty());
}

TEST(ProfileCommand, DeviceFailures)
{
    EmulatedRoot root;
    // With no keyboard present, showing the profile is a device failure.
    EXPECT_EQ(RunCtl({"profile"}).status, kExitDeviceFailure) << "no keyboard";

    Emulator keyboard(root.Options(Model::Kx7_0C45_7672));
    keyboard.SetActiveProfile(1);
    keyboard.Plug();
    // The read of the active profile goes unanswered, so nothing may reach stdout.
    keyboard.DropNextAnswers(4);
    const CtlRun unanswered = RunCtl({"profile"});
    EXPECT_EQ(unanswered.status, kExitDeviceFailure);
    EXPECT_TRUE(unanswered.out.empty());
    EXPECT_NE(unanswered.err.find("failed"), std::string::npos) << unanswered.err;

    // Only the one write is refused. Byte 10 must still hold index 1, so a failed set leaves the
    // profile unchanged.
    keyboard.AnswerStatus(0xFE, 1); // the write of the changed block is refused
    const CtlRun refused = RunCtl({"profile", "3"});
    EXPECT_EQ(refused.status, kExitDeviceFailure);
    EXPECT_TRUE(refused.out.empty());
    EXPECT_EQ(keyboard.DeviceInfo()[10], 1);
}

} // namespace
} // namespace keyvane::ctl::test
