// keyvanectl info against emulated keyboards, in process and as the real programs.
#include "CtlTestSupport.h"
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <fstream>
#include <thread>

#include <signal.h>

namespace keyvane::ctl::test {
namespace {

using emulator::Emulator;
using emulator::Model;

// Each case plugs one emulated keyboard into its own fresh root, so no keyboard from an earlier
// case is visible. The emulator takes the profile as an index from 0, while the command counts
// from 1. So SetActiveProfile(2) is printed as 3.
TEST(InfoCommand, ReportsEachModelsLayoutAndDeviceInformation)
{
    // One model to emulate. `shared` is passed as the third argument of root.Options. `ids` is the
    // vendor:product text expected in the plain output. `keys` and `tableSize` are the counts
    // expected in the JSON.
    struct Case {
        Model model;
        bool shared;
        const char* ids;
        int keys;
        int tableSize;
    };
    const Case cases[] = {
        {Model::Kx7_0C45_7672, false, "0C45:7672", 126, 378},
        {Model::Kx7_320F_5063, false, "320F:5063", 128, 512},
        {Model::Kx7_320F_5063, true, "320F:5063", 128, 512}, // both collections on one node
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ids);
        EmulatedRoot root;
        Emulator keyboard(root.Options(c.model, "kx7", c.shared));
        // The 0 in the list is an empty slot. Both outputs must leave it out and keep the rest in
        // order: 6 1 20.
        keyboard.SetModeList({6, 1, 0, 20});
        // Three units are expected to show as 384 bytes, which is 3 × 128.
        keyboard.SetMacroCapacityUnits(3);
        keyboard.SetActiveProfile(2);
        keyboard.Plug();

        // The plain output is checked by substring, with the exact label padding, so changing the
        // column width of the labels breaks these expectations.
        const CtlRun text = RunCtl({"info"});
        ASSERT_EQ(text.status, kExitOk) << text.err;
        EXPECT_NE(text.out.find(c.ids), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("Keys:            " + std::to_string(c.keys)), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("Active profile:  3"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("Macro memory:    384 bytes"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("Lighting modes:  6 1 20\n"), std::string::npos) << "empty slots are skipped";

        // The JSON form must carry the same values as the text, as numbers rather than padded
        // strings.
        const CtlRun json = RunCtl({"info", "--json"});
        ASSERT_EQ(json.status, kExitOk) << json.err;
        const auto info = nlohmann::json::parse(json.out);
        EXPECT_EQ(info["keyCount"], c.keys);
        EXPECT_EQ(info["keyTableSize"], c.tableSize);
        EXPECT_EQ(info["activeProfile"], 3);
        EXPECT_EQ(info["macroCapacity"], 384);
        EXPECT_EQ(info["modes"], nlohmann::json::array({6, 1, 20}));
        // Only the length of the deviceInfo string is pinned here, not its contents.
        EXPECT_EQ(info["deviceInfo"].get<std::string>().size(), 88u);
    }
}

// b-board is plugged before a-board, yet the expected product 5063 belongs to a-board. So the
// chosen keyboard depends on enumeration order, not on plug order.
TEST(InfoCommand, FirstRecognisedKeyboardInEnumerationOrderWins)
{
    EmulatedRoot root;
    Emulator second(root.Options(Model::Kx7_0C45_7672, "b-board"));
    Emulator first(root.Options(Model::Kx7_320F_5063, "a-board"));
    second.Plug();
    first.Plug();
    const CtlRun run = RunCtl({"info", "--json"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["productId"], "5063");
}

TEST(InfoCommand, FailuresGiveTheirExitStatusAndAMessage)
{
    EmulatedRoot root;
    // With no keyboard at all, the command must print nothing on stdout and name the missing
    // keyboard on stderr.
    const CtlRun none = RunCtl({"info"});
    EXPECT_EQ(none.status, kExitDeviceFailure);
    EXPECT_TRUE(none.out.empty());
    EXPECT_NE(none.err.find("no TALVOR VEDIDA KX7ULTRA keyboard"), std::string::npos);

    Emulator keyboard(root.Options(Model::Kx7_0C45_7672));
    keyboard.Plug();
    // Four dropped answers cover every retry of the single request, so the command has to give up
    // and report that the keyboard did not answer.
    keyboard.DropNextAnswers(4); // every attempt of the one request goes unanswered
    const CtlRun silent = RunCtl({"info"});
    EXPECT_EQ(silent.status, kExitDeviceFailure);
    EXPECT_NE(silent.err.find("did not answer"), std::string::npos) << silent.err;

    // No command, an unknown command, and an unknown flag are all usage errors, and each must
    // explain itself on stderr.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"bogus"}, {"info", "--no-such-flag"}}) {
        const CtlRun usage = RunCtl(args);
        EXPECT_EQ(usage.status, kExitUsage);
        EXPECT_FALSE(usage.err.empty());
    }
    // Asking for help is not an error; it exits with success.
    EXPECT_EQ(RunCtl({"info", "--help"}).status, kExitOk);
}

// What the command line answers to a word that is no command, and to --help.
TEST(InfoCommand, UnknownCommandsAreNamedWithTheCommands)
{
    // An empty `out` or `err` always matches, because std::string::find of an empty string returns
    // 0. Such a field therefore checks nothing for that stream.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out; // a part of stdout
        std::string err; // a part of stderr
    };
    const Case cases[] = {
        {{"bogus"}, kExitUsage, "", "keyvanectl: unknown command \"bogus\"\nThe commands are: info devices lighting"},
        {{"--yes", "exprot", "x.json"}, kExitUsage, "", "unknown command \"exprot\"; did you mean \"export\"?"},
        {{"\x1b[2J"}, kExitUsage, "", "unknown command \"\\u001B[2J\""},
        {{"keycolours", "--help"}, kExitOk, "Profile 1-3 (default: the active one)", ""},
        {{"keycolours", "--help"}, kExitOk, "[1 - 3]", ""},
        {{"--help"}, kExitOk, "keys", ""},
    };
    for (const auto& c : cases) {
        const CtlRun run = RunCtl(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        // A run that fails must keep stdout empty, so scripts that parse stdout never see partial
        // output.
        if (c.status != kExitOk) {
            EXPECT_TRUE(run.out.empty());
        }
    }
}

// The programs as a user runs them: the emulator in the background, keyvanectl finding it.
TEST(InfoCommand, RealProgramsTalkToEachOther)
{
    EmulatedRoot root;
    const std::string bin = keyvane::TestBinDir();
    // The emulator's stdout and stderr both go to this file. Readiness is detected when its first
    // line is "ready".
    const std::string out = (root.Path() / "emulator.out").string();
    // The shell starts the emulator in the background, and `echo $!` prints that background job's
    // pid. That pid is the only thing read from the pipe, so it can be killed at the end.
    const std::string serve = "'" + bin + "/keyvane-emulator' serve --root '" + root.Path().string() +
                              "' --model 5063 > '" + out + "' 2>&1 & echo $!";
    FILE* pipe = popen(serve.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int pid = 0;
    ASSERT_EQ(fscanf(pipe, "%d", &pid), 1);
    pclose(pipe);

    bool ready = false;
    // This polls up to 200 times at 50 ms, so the emulator gets about 10 seconds to start before
    // the test fails.
    for (int i = 0; i < 200 && !ready; ++i) {
        std::ifstream in(out);
        std::string line;
        ready = std::getline(in, line) && line == "ready";
        if (!ready) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_TRUE(ready) << "the emulator did not start";

    // KEYVANE_HID_ROOT points keyvanectl at the emulated root, the same way a user's environment
    // would.
    const std::string ctl = "KEYVANE_HID_ROOT='" + root.Path().string() + "' '" + bin + "/keyvanectl' info --json";
    pipe = popen(ctl.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    std::array<char, 256> chunk;
    // Reading in 256-byte chunks until fread returns 0 collects the whole of stdout before pclose
    // waits for the process.
    while (size_t n = fread(chunk.data(), 1, chunk.size(), pipe)) {
        printed.append(chunk.data(), n);
    }
    // pclose returns the wait status. An exit code of 0 with no signal gives exactly 0.
    const int status = pclose(pipe);
    // The emulator is stopped before the expectations, so a failed check does not leave it
    // running.
    kill(pid, SIGTERM);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(nlohmann::json::parse(printed)["keyTableSize"], 512);
}

} // namespace
} // namespace keyvane::ctl::test
