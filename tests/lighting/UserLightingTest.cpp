/*
 * Exercises the per-key colour editing of the keyboard's user lighting mode against a recording
 * link, recording lights and a temporary folder of per-profile files. The first fixture builds a
 * UserLighting over a LightingState set to the user mode on profile 1. Its tests load a mode from
 * a file, paint keys or change colours, and then inspect three outputs: the link's recorded calls,
 * the lights' colours, and the INI lines written back. The second fixture hands UserLighting to a
 * LightingController and checks how restoring defaults, selecting modes and reloading a profile
 * drive it, and in what order.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "lighting/LightingController.h"
#include "lighting/LightingFakes.h"
#include "lighting/UserLighting.h"
#include "storage/IniFile.h"

namespace keyvane::lighting {
namespace {

using testing::Begin;
using testing::Call;
using testing::End;
using testing::WriteKeys;

constexpr int kKeyA = 1058;       // slot 11
constexpr int kKeyB = 1075;       // slot 52
// The G-keys have no slot of their own, so painting one writes slot 125 and the right arrow shows
// the same colour.
constexpr int kRightArrow = 1102; // slot 125, shared with the G-keys
constexpr Colour kBlue = MakeColour(0, 0, 255);
constexpr Colour kGreen = MakeColour(0, 255, 0);

// Binary mode keeps the bytes exact, so whole-file comparisons are not disturbed by line-ending
// translation.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any existing content, so each test starts from exactly the text it gives.
void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Members are built in declaration order, so the folder, link, lights and state already exist when
// user's constructor receives them.
class UserLightingTest : public ::testing::Test {
protected:
    // The first path is the per-profile file prefix and the second is the template that a profile
    // reset copies from.
    UserLightingTest() : user(link, lights, state, {folder.path() / "UserDengColor_", folder.path() / "template.userd"})
    {
        state.mode = kUserMode;
        state.currentProfile = 1;
    }

    // Uses the same naming rule as UserLighting, so tests read and write the exact file that
    // profile 1 loads.
    std::filesystem::path File(int profile) const { return UserFilePath(folder.path() / "UserDengColor_", profile); }
    storage::IniFile Ini(int profile) const { return storage::IniFile(File(profile)); }

    testing::TempFolder folder;
    testing::RecordingLink link;
    testing::RecordingLights lights;
    LightingState state;
    UserLighting user;
};

TEST_F(UserLightingTest, FileNameIsPrefixProfileAndSuffix)
{
    // The profile number and the .userd suffix are appended to the prefix with no separator.
    EXPECT_EQ(UserFilePath("/data/UserDengColor_", 2), std::filesystem::path("/data/UserDengColor_2.userd"));
}

TEST_F(UserLightingTest, MissingSectionLoadsAllKeysRedAndMarked)
{
    // The present mode is 3 but the file holds only a Mode0 section, so mode 3 gets defaults: the
    // colour brush, black base and free colours, and every key red and marked.
    writeFile(File(1), "[PRESENTMODE]\nmode=3\n[Mode0]\n11=1,2,3,0\ntool=1\njcolor=9,9,9\n");
    user.ApplyUserMode();

    EXPECT_EQ(user.CurrentUserMode(), 3);
    EXPECT_EQ(user.CurrentBrush(), Brush::Colour);
    EXPECT_EQ(user.BaseColour(), kBlack);
    EXPECT_EQ(user.FreeColour(), kBlack);
    for (int control : {kKeyA, kKeyB, 1174, 1199}) {
        EXPECT_EQ(user.ButtonColour(1, control), MakeColour(255, 0, 0)) << control;
        EXPECT_TRUE(user.Mark(1, control)) << control;
    }
    // The panel's brush pictures follow the chosen brush: brush 1 is shown down and brush 2 up
    // while the colour brush is active.
    EXPECT_EQ(user.Panel().brushPicture1, "user1down.bmp");
    EXPECT_EQ(user.Panel().brushPicture2, "user2up.bmp");
}

TEST_F(UserLightingTest, LoadReadsToolsAndKeyLines)
{
    // tool=1 selects the base brush, jcolor is the base colour, color is the free colour, and each
    // key line reads slot=r,g,b,mark.
    writeFile(File(1), "[Mode2]\ntool=1\njcolor=1,2,3\ncolor=4,5,6\n11=10,20,30,0\n52=7,8,9,5\n85=1,1,1,0\n"
                       "125=50,50,50,0\n");
    user.LoadUserMode(1, 2);
    EXPECT_EQ(user.CurrentBrush(), Brush::BaseColour);
    EXPECT_EQ(user.BaseColour(), MakeColour(1, 2, 3));
    EXPECT_EQ(user.FreeColour(), MakeColour(4, 5, 6));
    EXPECT_EQ(user.ButtonColour(1, kKeyA), MakeColour(10, 20, 30));
    EXPECT_FALSE(user.Mark(1, kKeyA));
    EXPECT_TRUE(user.Mark(1, kKeyB)) << "any non-zero fourth number marks the key";
    EXPECT_EQ(user.ButtonColour(1, 1174), MakeColour(1, 1, 1)) << "Fn reads slot 85";
    EXPECT_EQ(user.ButtonColour(1, 1000), MakeColour(50, 50, 50)) << "G-keys show slot 125";
    // Loading into profile 1 must leave profile 0's table at zero.
    EXPECT_EQ(user.Table(0)[33], 0) << "other profiles are untouched";
}

TEST_F(UserLightingTest, MalformedKeyLinesAreReadAsFarAsTheyGo)
{
    writeFile(File(1), "[Mode0]\n11=300,-4,x\n52=\n");
    user.LoadUserMode(1, 0);
    EXPECT_EQ(user.ButtonColour(1, kKeyA), MakeColour(255, 0, 0));
    EXPECT_FALSE(user.Mark(1, kKeyA));
    EXPECT_EQ(user.ButtonColour(1, kKeyB), kBlack);
}

// Slots 0 and 126 get distinct colours so that the first and last requests can be recognised by
// their leading bytes.
TEST_F(UserLightingTest, SendColourTableWritesEightRequestsOfEighteenSlots)
{
    writeFile(File(1), "[Mode0]\n0=1,2,3,0\n126=4,5,6,0\n");
    user.LoadUserMode(1, 0);
    link.calls.clear();
    user.SendColourTable(1);

    // Expected calls are Begin, eight writes and End, which makes ten.
    ASSERT_EQ(link.calls.size(), 10u);
    EXPECT_EQ(link.calls.front(), Begin());
    EXPECT_EQ(link.calls.back(), End());
    const auto& table = user.Table(1);
    for (int k = 0; k < 8; ++k) {
        const Call& call = link.calls[static_cast<std::size_t>(k + 1)];
        // Each slot holds three bytes, so request k starts at slot 18*k and carries table bytes
        // 54*k up to 54*k+53; for k=7 that is slot 126 and byte 378.
        const std::vector<std::uint8_t> slice(table.begin() + 54 * k, table.begin() + 54 * k + 54);
        EXPECT_EQ(call, WriteKeys(18 * k, slice)) << "request " << k;
    }
    EXPECT_EQ(link.calls[1].data[0], 1);
    EXPECT_EQ(link.calls[8].data[0], 4) << "slot 126 leads the last request";
}

// With the colour brush, a paint sends only the key's three bytes at its slot, lights the key,
// clears its mark and rewrites its line with mark 0.
TEST_F(UserLightingTest, PaintKeySendsThreeBytesAndWritesItsLine)
{
    user.LoadUserMode(1, 0);
    user.SetFreeColour(MakeColour(10, 20, 30));
    link.calls.clear();

    user.PaintKey(kKeyB);
    EXPECT_EQ(link.calls, (std::vector<Call>{Begin(), WriteKeys(52, {10, 20, 30}), End()}));
    EXPECT_TRUE(lights.lights[kKeyB].on);
    EXPECT_EQ(lights.lights[kKeyB].colour, MakeColour(10, 20, 30));
    EXPECT_FALSE(user.Mark(1, kKeyB));
    EXPECT_EQ(user.ButtonColour(1, kKeyB), MakeColour(10, 20, 30));
    EXPECT_EQ(Ini(1).GetString("Mode0", "52", ""), "10,20,30,0");
}

TEST_F(UserLightingTest, BaseColourRecoloursOnlyKeysPaintedWithTheBaseBrush)
{
    writeFile(File(1), "[Mode0]\n");
    // An empty Mode0 section still counts as present, so the missing-section defaults do not
    // apply.
    user.LoadUserMode(1, 0);
    // Start from a board without marks.
    user.SetFreeColour(kGreen);
    for (const LightButton& b : LightButtons())
        user.PaintKey(b.control);

    user.ChooseBrush(Brush::BaseColour);
    // The base colour is set before painting, so key A receives 1,1,1 and its line ends in mark 1.
    user.SetBaseColour(MakeColour(1, 1, 1));
    user.PaintKey(kKeyA);
    EXPECT_TRUE(user.Mark(1, kKeyA));
    EXPECT_EQ(Ini(1).GetString("Mode0", "11", ""), "1,1,1,1");

    link.calls.clear();
    // Changing the base colour rewrites every marked key in the table, in the lights and in the
    // file, saves jcolor and tool, and then sends the whole table.
    user.SetBaseColour(kBlue);
    EXPECT_EQ(user.ButtonColour(1, kKeyA), kBlue);
    EXPECT_EQ(lights.lights[kKeyA].colour, kBlue);
    EXPECT_EQ(Ini(1).GetString("Mode0", "11", ""), "0,0,255,1");
    EXPECT_EQ(user.ButtonColour(1, kKeyB), kGreen) << "painted with the colour brush";
    EXPECT_EQ(Ini(1).GetString("Mode0", "jcolor", ""), "0,0,255");
    EXPECT_EQ(Ini(1).GetString("Mode0", "tool", ""), "1");
    EXPECT_EQ(link.Only("WriteKeyColours").size(), 8u) << "the whole table goes out after recolouring";

    link.calls.clear();
    // Setting the same colour a second time must produce no calls at all.
    user.SetBaseColour(kBlue);
    EXPECT_TRUE(link.calls.empty()) << "an unchanged base colour does nothing";
}

TEST_F(UserLightingTest, MarkedGKeyIsRecolouredUnderTheSharedSlot)
{
    writeFile(File(1), "[Mode0]\n");
    user.LoadUserMode(1, 0);
    user.ChooseBrush(Brush::BaseColour);
    // 1141 is a G-key, so the mark lands on the shared slot 125 and the base colour change also
    // reaches the right arrow.
    user.PaintKey(1141);
    link.calls.clear();
    user.SetBaseColour(kGreen);
    EXPECT_EQ(user.ButtonColour(1, 1141), kGreen);
    EXPECT_EQ(user.ButtonColour(1, kRightArrow), kGreen) << "the right arrow shares slot 125";
    EXPECT_EQ(Ini(1).GetString("Mode0", "125", ""), "0,255,0,1");
}

TEST_F(UserLightingTest, PaintingAGKeyWritesSlot125)
{
    user.LoadUserMode(1, 0);
    user.SetFreeColour(kGreen);
    link.calls.clear();
    // 1003 is a G-key, so its three bytes are written at slot 125.
    user.PaintKey(1003);
    EXPECT_EQ(link.calls, (std::vector<Call>{Begin(), WriteKeys(125, {0, 255, 0}), End()}));
    EXPECT_EQ(user.ButtonColour(1, kRightArrow), kGreen);
}

TEST_F(UserLightingTest, RightWinKeepsItsColourApartAndSendsNothing)
{
    user.LoadUserMode(1, 0);
    const auto tableBefore = user.Table(1);
    user.SetFreeColour(kGreen);
    link.calls.clear();

    // The eight requests cover 8 × 18 = 144 slots, and Right Win's line is 255, so its colour
    // lives only in the light, the per-key colour and the file.
    user.PaintKey(kRightWinButton);
    EXPECT_TRUE(link.calls.empty()) << "its slot lies outside the keyboard's colour area";
    EXPECT_EQ(lights.lights[kRightWinButton].colour, kGreen);
    EXPECT_EQ(user.ButtonColour(1, kRightWinButton), kGreen);
    EXPECT_EQ(user.Table(1), tableBefore);
    EXPECT_EQ(Ini(1).GetString("Mode0", "255", ""), "0,255,0,0");

    // It comes back from the file.
    UserLighting again(link, lights, state, {folder.path() / "UserDengColor_", folder.path() / "none"});
    // The template path points at nothing, so this reload can only find the colour in the profile
    // file.
    again.LoadUserMode(1, 0);
    EXPECT_EQ(again.ButtonColour(1, kRightWinButton), kGreen);
}

TEST_F(UserLightingTest, PaintingOutsideModeTwentyChangesNothing)
{
    user.LoadUserMode(1, 0);
    // Mode 6 is not the user mode, and the lighting view being on does not change that: the paints
    // must not call the link, light a key or create the file.
    state.mode = 6;
    state.lightingView = true;
    user.PaintKey(kKeyA);
    user.PaintKey(1174);
    EXPECT_TRUE(link.calls.empty());
    EXPECT_TRUE(lights.lights.empty());
    EXPECT_FALSE(std::filesystem::exists(File(1)));

    state.mode = kUserMode;
    user.PaintKey(999); // no light on that control
    EXPECT_TRUE(link.calls.empty());
}

TEST_F(UserLightingTest, RenamingKeepsThePositionAndWritesTheSameIndex)
{
    // Mode names are read by index from MODENAME; indexes with no line show "0".
    writeFile(File(1), "[MODENAME]\n0=Day\n4=Dusk\n5=Night\n");
    user.FillUserModeList();
    user.ChooseUserMode(4);
    // Renaming writes back under the same index, so the list keeps its positions and its
    // selection.
    user.RenameUserMode("Evening");

    const auto& names = user.Panel().modeNames;
    EXPECT_EQ(names[4], "Evening");
    EXPECT_EQ(names[0], "Day");
    EXPECT_EQ(names[5], "Night");
    EXPECT_EQ(names[9], "0") << "a missing name shows \"0\"";
    EXPECT_EQ(user.Panel().selected, 4);
    EXPECT_EQ(Ini(1).GetString("MODENAME", "4", ""), "Evening");
    EXPECT_EQ(Ini(1).GetString("MODENAME", "5", ""), "Night");
}

TEST_F(UserLightingTest, ChoosingAUserModeStoresLoadsSendsAndRepaints)
{
    writeFile(File(1), "[Mode7]\n11=1,2,3,0\ncolor=4,4,4\n");
    // Choosing a mode saves it under PRESENTMODE, loads its section, sends the table and shows
    // each light button once, G-keys included.
    user.ChooseUserMode(7);
    EXPECT_EQ(Ini(1).GetString("PRESENTMODE", "mode", ""), "7");
    EXPECT_EQ(user.FreeColour(), MakeColour(4, 4, 4));
    EXPECT_EQ(link.Only("WriteKeyColours").size(), 8u);
    EXPECT_EQ(lights.lights[kKeyA].colour, MakeColour(1, 2, 3));
    EXPECT_EQ(lights.lights[1000].colour, MakeColour(255, 0, 0)) << "G-keys repainted too";
    EXPECT_EQ(lights.showCount, kLightButtonCount);

    link.calls.clear();
    // Index 10 is past the ten modes 0-9, so nothing is sent.
    user.ChooseUserMode(10);
    EXPECT_TRUE(link.calls.empty());
}

TEST_F(UserLightingTest, PresentModeOutsideTheTenIsTakenAsZero)
{
    // 42 lies outside 0-9, so mode 0's section is the one loaded.
    writeFile(File(1), "[PRESENTMODE]\nmode=42\n[Mode0]\ncolor=3,3,3\n");
    user.ApplyUserMode();
    EXPECT_EQ(user.CurrentUserMode(), 0);
    EXPECT_EQ(user.FreeColour(), MakeColour(3, 3, 3));
}

TEST_F(UserLightingTest, RefreshedMarksFollowTheBaseColourInEveryProfile)
{
    writeFile(File(1), "[Mode0]\njcolor=0,0,255\n11=0,0,255,0\n52=1,2,3,1\n");
    writeFile(File(0), "[Mode0]\n11=0,0,255,0\n");
    user.LoadUserMode(0, 0);
    user.LoadUserMode(1, 0);
    // The single base colour, blue after profile 1 loads last, is compared with every profile's
    // key colours. A file mark alone therefore does not survive: key B's 1,2,3 loses its mark, and
    // profile 0's blue key A gains one.
    user.RefreshBaseColourMarks();
    EXPECT_TRUE(user.Mark(1, kKeyA));
    EXPECT_FALSE(user.Mark(1, kKeyB));
    EXPECT_TRUE(user.Mark(0, kKeyA));
    EXPECT_FALSE(user.Mark(0, kKeyB)) << "red does not equal the blue base colour";
}

TEST(UserFiles, MissingTemplateIsNotCopied)
{
    testing::TempFolder root;
    writeFile(root.path() / "x", "kept");
    // Copying a missing template returns false and leaves the destination's bytes as they were.
    EXPECT_FALSE(CopyUserTemplate(root.path() / "absent.userd", root.path() / "x"));
    EXPECT_EQ(readFile(root.path() / "x"), "kept");
}

// Restore defaults on a keyboard that offers mode 20 resets the current profile's per-key data.
class RestoreWithUserModeTest : public ::testing::Test {
protected:
    // user is given the controller's own state, so both share one mode and profile; controller is
    // declared first, so that state exists when user is built.
    RestoreWithUserModeTest()
        : controller(link, texts, lights, folder.path() / "wskb.ini"),
          user(link, lights, controller.State(), {folder.path() / "UserDengColor_", folder.path() / "template.userd"})
    {
        // Attaching lets the controller load, send and repaint the user lighting as part of its
        // own operations.
        controller.AttachUserLighting(&user);
    }

    testing::TempFolder folder;
    testing::RecordingLink link;
    testing::RecordingLights lights;
    testing::TableTexts texts;
    LightingController controller;
    UserLighting user;
};

TEST_F(RestoreWithUserModeTest, TemplateReplacesTheUserFileAndTheTableIsSentBeforeTheDefaults)
{
    writeFile(folder.path() / "template.userd", "[MODENAME]\n0=Fresh\n[Mode0]\n11=9,9,9,0\n");
    writeFile(folder.path() / "UserDengColor_2.userd", "[MODENAME]\n0=Old\n[PRESENTMODE]\nmode=4\n");
    writeFile(folder.path() / "UserDengColor_0.userd", "untouched");
    // The device's mode list holds 6 and 20, so restoring also resets profile 2's user file from
    // the template, while profile 0's file stays untouched.
    link.info[kInfoModeList] = 6;
    link.info[kInfoModeList + 1] = 20;
    controller.SetCurrentProfile(2);
    ASSERT_EQ(controller.LoadFromKeyboard(), 0);
    controller.ShowState();
    link.calls.clear();

    controller.RestoreDefaults();
    EXPECT_EQ(readFile(folder.path() / "UserDengColor_2.userd"), "[MODENAME]\n0=Fresh\n[Mode0]\n11=9,9,9,0\n");
    EXPECT_EQ(readFile(folder.path() / "UserDengColor_0.userd"), "untouched");
    EXPECT_EQ(user.Panel().modeNames[0], "Fresh");
    EXPECT_EQ(user.CurrentUserMode(), 0);
    EXPECT_EQ(user.ButtonColour(2, kKeyA), MakeColour(9, 9, 9));

    std::vector<std::string> commands;
    for (const Call& c : link.calls)
        commands.push_back(c.command + "@" + std::to_string(c.address) + "/" + std::to_string(c.length));
    const std::vector<std::string> expected{
        "Begin@0/0",
        "WriteLightingBytes@84/1",
        "End@0/0",
        "Begin@0/0",
        "WriteKeyColours@0/54",
        "WriteKeyColours@18/54",
        "WriteKeyColours@36/54",
        "WriteKeyColours@54/54",
        "WriteKeyColours@72/54",
        "WriteKeyColours@90/54",
        "WriteKeyColours@108/54",
        "WriteKeyColours@126/54",
        "End@0/0",
        "Begin@0/0",
        "WriteLightingBytes@84/35",
        "End@0/0",
    };
    // The expected order is a one-byte lighting write at 84, then the eight 54-byte table writes,
    // then the 35-byte defaults block at 84, each group in its own Begin/End pair.
    EXPECT_EQ(commands, expected);
}

TEST_F(RestoreWithUserModeTest, WithoutModeTwentyTheUserFileIsLeftAlone)
{
    writeFile(folder.path() / "template.userd", "template");
    writeFile(folder.path() / "UserDengColor_0.userd", "mine");
    // The mode list holds only 6, so restore must neither touch the user file nor send the table.
    link.info[kInfoModeList] = 6;
    ASSERT_EQ(controller.LoadFromKeyboard(), 0);
    controller.ShowState();
    controller.RestoreDefaults();
    EXPECT_EQ(readFile(folder.path() / "UserDengColor_0.userd"), "mine");
    EXPECT_TRUE(link.Only("WriteKeyColours").empty());
}

TEST_F(RestoreWithUserModeTest, SelectingModeTwentyRepaintsTheKeysFromTheTable)
{
    writeFile(folder.path() / "UserDengColor_0.userd", "[Mode0]\n11=5,6,7,0\n");
    // Positions 0 and 1 of the mode list hold 20 and 1: selecting position 0 lights key A from the
    // loaded table, and selecting position 1 turns it off.
    link.info[kInfoModeList] = 20;
    link.info[kInfoModeList + 1] = 1;
    ASSERT_EQ(controller.LoadFromKeyboard(), 0);
    controller.ShowState();
    user.LoadUserMode(0, 0);
    controller.SelectMode(0);
    EXPECT_EQ(lights.lights[kKeyA].colour, MakeColour(5, 6, 7));
    EXPECT_TRUE(lights.lights[kKeyA].on);
    controller.SelectMode(1);
    EXPECT_FALSE(lights.lights[kKeyA].on);
}

TEST_F(RestoreWithUserModeTest, ProfileReloadAppliesTheUserModeAndRefreshesMarks)
{
    writeFile(folder.path() / "UserDengColor_1.userd",
              "[PRESENTMODE]\nmode=2\n[Mode2]\njcolor=0,0,255\n11=0,0,255,0\n52=0,0,1,1\n");
    link.info[kInfoModeList] = 20;
    link.lighting[42] = 20;
    controller.SetCurrentProfile(1);
    // With 20 in the mode list, the reload begins with Begin and ReadDeviceInfo, applies
    // PRESENTMODE mode 2, sends the table, and recomputes marks against the blue base colour.
    ASSERT_EQ(controller.ReloadAfterProfileChange(), 0);

    EXPECT_EQ(link.calls[0], Begin());
    EXPECT_EQ(link.calls[1].command, "ReadDeviceInfo");
    EXPECT_EQ(user.CurrentUserMode(), 2);
    EXPECT_EQ(link.Only("WriteKeyColours").size(), 8u);
    EXPECT_TRUE(user.Mark(1, kKeyA));
    EXPECT_FALSE(user.Mark(1, kKeyB));
    EXPECT_EQ(controller.Panel().selectedPosition, 0);
    EXPECT_EQ(lights.lights[kKeyA].colour, kBlue);
}

} // namespace
} // namespace keyvane::lighting
