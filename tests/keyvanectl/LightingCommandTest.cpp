// keyvanectl lighting and keycolours: what the emulated keyboard receives for each command.
#include "CtlTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace keyvane::ctl::test {
namespace {

using emulator::Emulator;
using emulator::Model;
using Request = std::vector<uint8_t>;

// These are the command bytes found at index 3 of each logged request.
constexpr uint8_t kBegin = 0x01, kEnd = 0x02, kWriteLighting = 0x06, kWriteKeyColours = 0x11;

// The address is little-endian in bytes 5 and 6. For example, r[5] = 0x2B and r[6] = 0x00 give 43.
int addressOf(const Request& r)
{
    return r[5] | (r[6] << 8);
}

// The transactions that change the keyboard, as {command, length, address, payload...}: Begin ... End groups
// that hold a write (the reads of the lighting load are left out).
std::vector<Request> writesOf(const std::vector<Request>& log)
{
    // Requests are buffered from each Begin. At End the group is kept only if it held a lighting
    // or key-colour write, so Begin, read, read, End leaves nothing behind. Each entry is reduced
    // to {command, length, address low, address high}, and a write also gets its payload appended.
    std::vector<Request> writes, group;
    bool groupWrites = false;
    for (const auto& r : log) {
        Request w{r[3], r[4], static_cast<uint8_t>(addressOf(r) & 0xFF), static_cast<uint8_t>(addressOf(r) >> 8)};
        if (r[3] == kWriteLighting || r[3] == kWriteKeyColours) {
            // The payload starts at byte 8 and is r[4] bytes long. A write of one byte at 43 with
            // value 3 becomes {6, 1, 43, 0, 3}.
            w.insert(w.end(), r.begin() + 8, r.begin() + 8 + r[4]);
            groupWrites = true;
        }
        if (r[3] == kBegin) {
            group.clear();
            groupWrites = false;
        }
        group.push_back(w);
        if (r[3] == kEnd) {
            if (groupWrites) {
                writes.insert(writes.end(), group.begin(), group.end());
            }
            group.clear();
            groupWrites = false;
        }
    }
    return writes;
}

// Each test gets its own root and keyboard. Profile index 1 is made active before plugging, so
// every lighting write lands in profile 2's block.
class LightingCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        keyboard.SetActiveProfile(1);
        keyboard.Plug();
    }
    // Runs the command and returns the writes the keyboard received for it.
    std::vector<Request> run(const std::vector<std::string>& args, int expectedStatus = kExitOk)
    {
        keyboard.ClearRequestLog();
        last = RunCtl(args);
        EXPECT_EQ(last.status, expectedStatus) << last.err;
        return writesOf(keyboard.RequestLog());
    }

    // `root` is declared before `keyboard` because members are initialised in declaration order,
    // and `keyboard` is built from root.Options.
    EmulatedRoot root;
    Emulator keyboard{root.Options(Model::Kx7_0C45_7672)};
    CtlRun last;
};

TEST_F(LightingCommandTest, EachChangeIsOneTransactionIntoTheActiveProfilesBlock)
{
    // This is index 1 × 42, the size of one profile's lighting block. Tests elsewhere use 42 × p
    // as well.
    const int block = 42; // profile 2 (index 1)
    struct Case {
        std::string change;
        std::vector<Request> writes;
    };
    // The emulator's factory block of profile 2 decides what counts as "unchanged"; read it first.
    const auto area = keyboard.LightingArea();
    // The brightness is picked to differ from the factory byte, so the first case really writes.
    // The last case repeats the same value and must send nothing.
    const uint8_t otherBrightness = area[block + 1] == 2 ? 3 : 2;
    // These are offsets within the block: brightness at +1, rate at +15, palette at +17. "blue" is
    // sent as 3, its index in red, yellow, green, blue.
    const Case cases[] = {
        {"brightness=" + std::to_string(otherBrightness),
         {{kBegin, 0, 0, 0}, {kWriteLighting, 1, block + 1, 0, otherBrightness}, {kEnd, 0, 0, 0}}},
        {"rate=2", {{kBegin, 0, 0, 0}, {kWriteLighting, 1, block + 15, 0, 2}, {kEnd, 0, 0, 0}}},
        {"palette=blue", {{kBegin, 0, 0, 0}, {kWriteLighting, 1, block + 17, 0, 3}, {kEnd, 0, 0, 0}}},
        {"brightness=" + std::to_string(otherBrightness), {}}, // unchanged: nothing is sent
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        EXPECT_EQ(run({"lighting", "set", c.change}), c.writes);
    }
    // The emulator must have stored the new rate. The same offset in profile 1's block, at 15,
    // must still hold its old byte.
    EXPECT_EQ(keyboard.LightingArea()[block + 15], 2);
    EXPECT_EQ(keyboard.LightingArea()[15], area[15]) << "profile 1's block is untouched";
}

TEST_F(LightingCommandTest, ChangesApplyInTheOrderGiven)
{
    // Two changes produce two Begin/write/End groups, so at least 6 entries. writes[1] is the
    // first group's write, and its index 4 is the first payload byte.
    const auto writes = run({"lighting", "set", "mode=6", "colour=102030", "--json"});
    ASSERT_GE(writes.size(), 6u);
    EXPECT_EQ(writes[1][0], kWriteLighting);
    EXPECT_EQ(writes[1][4], 6) << "the mode is written first";
    const Request& colour = writes[writes.size() - 2];
    ASSERT_EQ(colour[0], kWriteLighting);
    // The address plus the length of the colour write is 42 + 8 = 50, so the write ends just past
    // byte 7 of profile 2's block. Its last three payload bytes are 0x10, 0x20, 0x30, read from
    // "102030".
    EXPECT_EQ((colour[2] | (colour[3] << 8)) + colour[1], 42 + 8) << "the colour ends at byte 7 of the block";
    EXPECT_EQ(Request(colour.end() - 3, colour.end()), (Request{0x10, 0x20, 0x30}));
    const auto state = nlohmann::json::parse(last.out);
    EXPECT_EQ(state["mode"]["number"], 6);
    EXPECT_EQ(state["colour"], "102030");
    EXPECT_EQ(state["profile"], 2);
}

TEST_F(LightingCommandTest, BadRequestsSendNothing)
{
    // Each line is either out of range, malformed, or names an unknown setting. In the last line
    // "rate=1" is valid, but nothing may be sent because "preset=9" fails.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"lighting", "set", "brightness=5"},
             {"lighting", "set", "colour=12345"},
             {"lighting", "set", "direction=7"},
             {"lighting", "set", "speed"},
             {"lighting", "set", "glow=1"},
             {"lighting", "set", "rate=1", "preset=9"}, // the whole line is checked before anything is sent
         }) {
        EXPECT_TRUE(run(args, kExitUsage).empty()) << args.back();
    }
    // Once the mode list is {1, 2}, mode 6 is refused before any write.
    keyboard.SetModeList({1, 2});
    EXPECT_TRUE(run({"lighting", "set", "mode=6"}, kExitUsage).empty()) << "mode 6 is not offered";
}

TEST_F(LightingCommandTest, ShowsTheDecodedBlockWithModeNames)
{
    // The 0 slot is skipped, which leaves 2 modes. The name must be a real one from the language
    // file, not the "#Error" placeholder.
    keyboard.SetModeList({6, 0, 1});
    run({"lighting", "--json"});
    const auto state = nlohmann::json::parse(last.out);
    ASSERT_EQ(state["modes"].size(), 2u);
    EXPECT_EQ(state["modes"][0]["number"], 6);
    EXPECT_NE(state["modes"][0]["name"], "#Error") << "names come from the language file";
    EXPECT_EQ(state["profile"], 2);
}

TEST_F(LightingCommandTest, DeviceFailuresExitWithOne)
{
    // With the keyboard unplugged, even a read-only `lighting` must exit with a device failure.
    keyboard.Unplug();
    run({"lighting"}, kExitDeviceFailure);
    keyboard.Plug();
    keyboard.AnswerStatus(0xFF, 4); // info, Begin, three block reads, End: the first write after them fails
    keyboard.ClearRequestLog();
    const CtlRun failed = RunCtl({"lighting", "set", "rate=3"});
    EXPECT_EQ(failed.status, kExitDeviceFailure);
    // The refused write must come out as a message containing "failed".
    EXPECT_NE(failed.err.find("failed"), std::string::npos);
}

TEST_F(LightingCommandTest, KeyColoursSendTheProfilesUserModeInEightWrites)
{
    // This first run seeds the per-user folder, so the user-mode file exists and can be
    // overwritten below.
    run({"lighting"}); // first run: the per-user folder is seeded from the template
    const auto userFile = root.UserDataFolder() / "UserDengColor_2.userd";
    ASSERT_TRUE(std::filesystem::exists(userFile));
    {
        std::ofstream out(userFile, std::ios::trunc);
        // Slot 11 holds the colour 1, 2, 3. At 3 bytes per slot it lands at bytes 33 to 35 of the
        // key-colour area.
        out << "[PRESENTMODE]\nmode=1\n[Mode1]\n11=1,2,3,0\n"; // key A's colour slot in user mode 2
    }
    const auto writes = run({"keycolours", "3"});
    // Ten entries are expected: Begin, eight writes, End.
    ASSERT_EQ(writes.size(), 10u);
    for (int k = 0; k < 8; ++k) {
        const auto& w = writes[static_cast<size_t>(k) + 1];
        EXPECT_EQ(w[0], kWriteKeyColours);
        // Each write is 54 bytes at address 54 × k. Eight of them cover 432 bytes, which is 144
        // slots of 3 bytes.
        EXPECT_EQ(w[1], 54);
        EXPECT_EQ(w[2] | (w[3] << 8), 54 * k) << "request k carries slots 18k..18k+17";
    }
    EXPECT_EQ(keyboard.KeyColourArea()[33], 1);
    EXPECT_EQ(keyboard.KeyColourArea()[35], 3);
    EXPECT_NE(last.out.find("user mode 2 of profile 3"), std::string::npos) << last.out;
    // There are only profiles 1 to 3, so 4 is a usage error.
    EXPECT_EQ(RunCtl({"keycolours", "4"}).status, kExitUsage);
}

} // namespace
} // namespace keyvane::ctl::test
