/*
 * Tests ModeTable, ClampRgbText and LightingController against recording fakes: the link keeps
 * every keyboard call plus a byte image of the info and lighting areas, the lights record key
 * colours, and the texts map mode ids to names. Each profile's lighting block starts 42 bytes
 * after the previous one, so profile 2's brightness (offset 1) is written at 84 + 1. The fixture's
 * LoadAndShow seeds the fake keyboard, loads and shows the state, then clears the call log. Each
 * test then compares only the calls made by one control action, as Begin, writes and End
 * transactions.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "lighting/LightingController.h"
#include "lighting/LightingFakes.h"
#include "lighting/ModeCatalogue.h"
#include "lighting/ModeTable.h"
#include "storage/IniFile.h"

namespace keyvane::lighting {
namespace {

using testing::Begin;
using testing::Call;
using testing::End;
using testing::WriteLighting;

// Copies the values in order into a zero-filled array. Entries not listed stay 0, which ModeTable
// treats as empty.
std::array<std::uint8_t, kModeListSize> modeList(std::initializer_list<int> modes)
{
    std::array<std::uint8_t, kModeListSize> list{};
    std::size_t i = 0;
    for (int m : modes)
        list[i++] = static_cast<std::uint8_t>(m);
    return list;
}

TEST(ModeTable, ZeroEntriesAreSkippedSoPositionsAreDense)
{
    ModeTable table;
    // {6, 0, 1, 0} gives positions 0 → 6 and 1 → 1. The zeros take no position, and any position
    // outside 0..1 gives -1.
    table.Build(modeList({6, 0, 1, 0}));
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.ModeAt(0), 6);
    EXPECT_EQ(table.ModeAt(1), 1);
    EXPECT_EQ(table.ModeAt(2), -1);
    EXPECT_EQ(table.ModeAt(-1), -1);
    EXPECT_EQ(table.PositionOf(6), 0);
    EXPECT_EQ(table.PositionOf(1), 1);
    EXPECT_EQ(table.PositionOf(4), -1) << "a mode the keyboard does not offer";
    EXPECT_EQ(table.PositionOf(0), -1) << "empty entries are not a mode";
}

TEST(ModeTable, LookupFindsTheFirstOfRepeatedModes)
{
    ModeTable table;
    // The repeated 3 keeps both positions: PositionOf gives the first, while ModeAt(2) still
    // reports 3.
    table.Build(modeList({3, 5, 3}));
    EXPECT_EQ(table.PositionOf(3), 0);
    EXPECT_EQ(table.ModeAt(2), 3);
}

TEST(ModeTable, FullListOf32)
{
    std::array<std::uint8_t, kModeListSize> all{};
    // With no zero entry every slot is a position, so the count reaches the full 32.
    all.fill(9);
    ModeTable table;
    table.Build(all);
    EXPECT_EQ(table.Count(), 32);
    EXPECT_EQ(table.ModeAt(31), 9);
}

TEST(RgbText, IsReadAsDecimalAndCappedAt255)
{
    struct Case {
        const char* typed;
        const char* shown;
    };
    // Digits are read up to the first non-digit and capped: "300" becomes "255", "007" becomes "7"
    // and "12ab" becomes "12". Text with no leading digit, such as "ab" or "", comes back
    // unchanged.
    const Case cases[] = {
        {"300", "255"}, {"255", "255"}, {"42", "42"},
        {"007", "7"},   {"0", "0"},     {"99999999999", "255"}, // long digit strings do not overflow
        {"12ab", "12"}, {"", ""},       {"ab", "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampRgbText(c.typed), c.shown) << "typed '" << c.typed << "'";
}

class LightingControllerTest : public ::testing::Test {
protected:
    // folder, link, lights and texts are declared before controller, so the references it takes
    // are to built objects. Modes other than 1, 6 and 20 have no name here.
    LightingControllerTest() : controller(link, texts, lights, folder.path() / "wskb.ini")
    {
        texts.modes = {{"1", "Wave"}, {"6", "Static"}, {"20", "Custom"}};
    }

    // Writes the list into the fake info block at kInfoModeList, where LoadFromKeyboard reads it
    // through ReadDeviceInfo.
    void SetModes(std::initializer_list<int> modes)
    {
        const auto list = modeList(modes);
        std::copy(list.begin(), list.end(), link.info.begin() + kInfoModeList);
    }
    // Field `offset` of profile p on the keyboard.
    void SetByte(int profile, int offset, std::uint8_t value)
    {
        link.lighting[LightingAddress(profile, offset)] = value;
    }

    // The keyboard bytes are set before loading, because the controller takes its state only from
    // the load. Clearing the calls leaves tests with just their own actions.
    void LoadAndShow(std::initializer_list<int> modes, int mode, int profile = 0)
    {
        SetModes(modes);
        SetByte(profile, block::kMode, static_cast<std::uint8_t>(mode));
        controller.SetCurrentProfile(profile);
        ASSERT_EQ(controller.LoadFromKeyboard(), 0);
        controller.ShowState();
        link.calls.clear();
    }
    // ShowState is needed after storing the view, because Panel().visible is only recomputed when
    // the state is shown.
    void ViewOn()
    {
        controller.StoreLightingView(true);
        controller.ShowState();
    }

    testing::TempFolder folder;
    testing::RecordingLink link;
    testing::RecordingLights lights;
    testing::TableTexts texts;
    LightingController controller;
};

TEST_F(LightingControllerTest, LoadReadsInfoThenTheThreeBlocksInOneTransaction)
{
    SetModes({1, 6});
    ASSERT_EQ(controller.LoadFromKeyboard(), 0);
    // The info read comes first and outside the transaction; the three 42-byte-apart blocks are
    // read inside it.
    const std::vector<Call> expected{
        {"ReadDeviceInfo", 44, 0, {}},     Begin(), {"ReadLightingBytes", 56, 0, {}}, {"ReadLightingBytes", 56, 42, {}},
        {"ReadLightingBytes", 56, 84, {}}, End(),
    };
    EXPECT_EQ(link.calls, expected);
}

TEST_F(LightingControllerTest, LoadDecodesTheCurrentProfilesBlock)
{
    SetModes({1, 6});
    // Profile 1's block at 42: mode 12, brightness 3, speed 1, direction 255, colourful 7, RGB
    // 10/20/30 and report rate 9 at offset 15, plus palette 2 at offset 17.
    const std::uint8_t block1[18] = {12, 3, 1, 255, 7, 10, 20, 30, 99, 0, 0, 0, 0, 0, 0, 9, 0, 2};
    std::copy(std::begin(block1), std::end(block1), link.lighting.begin() + 42);
    // Profile 0's mode is kept in blocks[0] but must not become the current mode.
    SetByte(0, block::kMode, 5); // another profile's block must not leak in
    controller.SetCurrentProfile(1);
    ASSERT_EQ(controller.LoadFromKeyboard(), 0);

    const LightingState& s = controller.State();
    EXPECT_EQ(s.mode, 12);
    EXPECT_EQ(s.brightness, 3);
    EXPECT_EQ(s.speed, 1);
    EXPECT_EQ(s.direction, 255);
    EXPECT_EQ(s.colourful, 1) << "any non-zero colourful byte becomes 1";
    EXPECT_EQ(s.colour, MakeColour(10, 20, 30));
    EXPECT_EQ(s.loadedColour, MakeColour(10, 20, 30));
    EXPECT_EQ(s.colourA, MakeColour(10, 20, 30));
    EXPECT_EQ(s.colourB, MakeColour(10, 20, 30));
    EXPECT_EQ(s.reportRate, 3) << "a stored report rate above 3 is taken as 3";
    EXPECT_EQ(s.palette, 2);
    EXPECT_EQ(s.blocks[0][0], 5);
    EXPECT_EQ(s.blocks[1][8], 99) << "uninterpreted bytes are kept as read";
}

TEST_F(LightingControllerTest, FailedInfoReadStopsBeforeTheBlocksAndLeavesTheSelectorEmpty)
{
    LoadAndShow({1, 6}, 6);
    ASSERT_EQ(controller.Panel().modeNames.size(), 2u);
    const int modeBefore = controller.State().mode;

    // An info result of 0 counts as a failure: the load returns -1 without reading blocks, keeps
    // the previous state and empties the mode table.
    link.infoResult = 0;
    SetByte(0, block::kMode, 1);
    EXPECT_EQ(controller.LoadFromKeyboard(), -1);
    ASSERT_EQ(link.calls.size(), 1u);
    EXPECT_EQ(link.calls[0].command, "ReadDeviceInfo");
    EXPECT_EQ(controller.State().mode, modeBefore);
    EXPECT_EQ(controller.Modes().Count(), 0);
    EXPECT_TRUE(controller.Panel().modeNames.empty());
}

TEST_F(LightingControllerTest, BlockThatCannotBeReadKeepsItsPreviousCopy)
{
    SetModes({1});
    SetByte(0, block::kMode, 4);
    ASSERT_EQ(controller.LoadFromKeyboard(), 0);
    // A negative read result fails each block read, yet the load still returns 0 and keeps the old
    // copy, mode 4.
    link.readResult = -102;
    SetByte(0, block::kMode, 9);
    ASSERT_EQ(controller.LoadFromKeyboard(), 0);
    EXPECT_EQ(controller.State().blocks[0][0], 4);
    EXPECT_EQ(controller.State().mode, 4) << "an error answer is not decoded as a block of zeros";
}

TEST_F(LightingControllerTest, ProfileReloadReadsEverythingInsideOneTransaction)
{
    SetModes({1});
    ASSERT_EQ(controller.ReloadAfterProfileChange(), 0);
    // Unlike a plain load, the reload opens the transaction before the info read. On failure it
    // still closes it, as checked below.
    const std::vector<Call> expected{
        Begin(),
        {"ReadDeviceInfo", 44, 0, {}},
        {"ReadLightingBytes", 56, 0, {}},
        {"ReadLightingBytes", 56, 42, {}},
        {"ReadLightingBytes", 56, 84, {}},
        End(),
    };
    EXPECT_EQ(link.calls, expected);
    EXPECT_EQ(controller.Panel().modeNames.size(), 1u) << "the state is shown";

    link.calls.clear();
    link.infoResult = 0;
    EXPECT_EQ(controller.ReloadAfterProfileChange(), -1);
    EXPECT_EQ(link.calls, (std::vector<Call>{Begin(), {"ReadDeviceInfo", 44, 0, {}}, End()}))
        << "the transaction is closed even when the information block cannot be read";
}

TEST_F(LightingControllerTest, LightingViewFollowsDengCheck)
{
    struct Case {
        const char* stored; // nullptr: no file
        bool on;
    };
    // Only the exact text "1" turns the view on: a missing file, "0", "2" and "yes" all leave it
    // off.
    const Case cases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"2", false}, {"yes", false}};
    SetModes({1});
    for (const Case& c : cases) {
        std::filesystem::remove(folder.path() / "wskb.ini");
        if (c.stored)
            storage::IniFile(folder.path() / "wskb.ini").WriteString("KEYCOLOR", "DengCheck", c.stored);
        ASSERT_EQ(controller.LoadFromKeyboard(), 0);
        EXPECT_EQ(controller.State().lightingView, c.on) << (c.stored ? c.stored : "(missing)");
    }
}

TEST_F(LightingControllerTest, StoreLightingViewWritesDengCheck)
{
    controller.StoreLightingView(true);
    EXPECT_EQ(storage::IniFile(folder.path() / "wskb.ini").GetString("KEYCOLOR", "DengCheck", ""), "1");
    controller.StoreLightingView(false);
    EXPECT_EQ(storage::IniFile(folder.path() / "wskb.ini").GetString("KEYCOLOR", "DengCheck", ""), "0");
}

TEST_F(LightingControllerTest, ShowStateFillsTheSelectorWithModeNames)
{
    LoadAndShow({6, 0, 1, 0, 17}, 1);
    // The zeros are skipped and mode 17 has no text entry, so it shows "#Error". Mode 1 is second
    // in the list, hence position 1.
    const std::vector<std::string> names{"Static", "Wave", "#Error"};
    EXPECT_EQ(controller.Panel().modeNames, names);
    EXPECT_EQ(controller.Panel().selectedPosition, 1);
}

TEST_F(LightingControllerTest, SpeedThreeShowsPositionOneAndPositionFourSendsSpeedZero)
{
    // The speed slider is inverted: position = 4 − speed, so stored 3 shows position 1. The
    // picture number is 5 + position, so position 1 shows 6.bmp and position 4 (speed 0) shows
    // 9.bmp.
    SetByte(0, block::kSpeed, 3);
    LoadAndShow({1}, 1);
    EXPECT_EQ(controller.Panel().speedPosition, 1);
    EXPECT_EQ(controller.Panel().speedPicture, "6.bmp");

    controller.SetSpeed(4);
    EXPECT_EQ(link.calls, (std::vector<Call>{Begin(), WriteLighting(2, {0}), End()}));
    EXPECT_EQ(controller.Panel().speedPicture, "9.bmp");
}

TEST_F(LightingControllerTest, SliderBackToTheStoredValueSendsNothing)
{
    SetByte(2, block::kBrightness, 2);
    SetByte(2, block::kSpeed, 1);
    LoadAndShow({1}, 1, 2);

    // Both match the stored values (brightness 2, speed 1), so nothing is written.
    controller.SetBrightness(2);
    controller.SetSpeed(3); // speed 4 - 3 = 1, as stored
    EXPECT_TRUE(link.calls.empty());

    // The second SetBrightness(4) writes nothing, because the first one made 4 the stored value.
    controller.SetBrightness(4);
    controller.SetBrightness(4);
    EXPECT_EQ(link.calls, (std::vector<Call>{Begin(), WriteLighting(84 + 1, {4}), End()}));
    EXPECT_EQ(controller.Panel().brightnessPicture, "4.bmp");

    link.calls.clear();
    controller.SetBrightness(5);
    controller.SetSpeed(-1);
    EXPECT_TRUE(link.calls.empty()) << "positions outside the slider's range are ignored";
}

TEST_F(LightingControllerTest, SlidersOfOutOfRangeKeyboardValuesStayOnTheScale)
{
    // Brightness 200 is shown at the top position 4, and speed 9 (4 − 9 < 0) is shown at position
    // 0 with 5.bmp.
    SetByte(0, block::kBrightness, 200);
    SetByte(0, block::kSpeed, 9);
    LoadAndShow({1}, 1);
    EXPECT_EQ(controller.Panel().brightnessPosition, 4);
    EXPECT_EQ(controller.Panel().brightnessPicture, "4.bmp");
    EXPECT_EQ(controller.Panel().speedPosition, 0);
    EXPECT_EQ(controller.Panel().speedPicture, "5.bmp");
}

TEST_F(LightingControllerTest, SelectingAModeWritesTheModeAndForSomeTheColourfulByte)
{
    struct Case {
        int mode;
        bool colourfulToo;
    };
    const Case cases[] = {
        {1, true},  {2, true},   {3, true},   {4, false},  {5, true},   {6, false}, {7, true},
        {8, true},  {9, true},   {10, false}, {11, false}, {12, false}, {13, true}, {14, true},
        {15, true}, {16, false}, {17, false}, {18, false}, {20, false},
    };
    // Profile 1 colourful is 1, so a mode that also writes offset 4 writes 1 there, at 42 + 4.
    SetByte(1, block::kColourful, 1);
    std::initializer_list<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20};
    LoadAndShow(all, 1, 1);
    for (const Case& c : cases) {
        link.calls.clear();
        controller.SelectMode(controller.Modes().PositionOf(c.mode));
        std::vector<Call> expected{Begin(), WriteLighting(42, {static_cast<std::uint8_t>(c.mode)})};
        if (c.colourfulToo)
            expected.push_back(WriteLighting(42 + 4, {1}));
        expected.push_back(End());
        EXPECT_EQ(link.calls, expected) << "mode " << c.mode;
        EXPECT_EQ(controller.State().mode, c.mode);
    }
}

TEST_F(LightingControllerTest, SelectModeWritesColourfulAsZeroOrOne)
{
    // Profile 0 colourful was never set, so mode 5 rewrites offset 4 with 0.
    LoadAndShow({5}, 5);
    controller.SelectMode(0);
    EXPECT_EQ(link.calls, (std::vector<Call>{Begin(), WriteLighting(0, {5}), WriteLighting(4, {0}), End()}));
}

TEST_F(LightingControllerTest, SelectModeClearsTheKeysAndRestartsThePreview)
{
    LoadAndShow({1, 6}, 1);
    // Lights a key first, so that SelectMode can be seen clearing it.
    lights.ShowColour(1058, kWhite);
    const auto generation = controller.State().modeGeneration;
    controller.SelectMode(1);
    EXPECT_FALSE(lights.lights[1058].on);
    EXPECT_FALSE(lights.lights[1000].on) << "G-keys are cleared with the keys";
    EXPECT_FALSE(lights.lights[1174].on) << "so is Fn";
    EXPECT_EQ(lights.clearCount, 115);
    EXPECT_EQ(controller.State().modeGeneration, generation + 1);
}

TEST_F(LightingControllerTest, UnknownModeSendsNothingAndHidesThePanel)
{
    // Mode 19 is offered but has no groups. Selecting its position 1 writes nothing and hides the
    // whole panel, while position 7 does not exist.
    LoadAndShow({1, 19, 6}, 1);
    ViewOn();
    ASSERT_NE(controller.Panel().visible, 0u);
    link.calls.clear();
    controller.SelectMode(1);
    EXPECT_TRUE(link.calls.empty());
    EXPECT_EQ(controller.Panel().visible, 0u) << "everything hidden, the selector included";

    controller.SelectMode(7); // no such position
    EXPECT_TRUE(link.calls.empty());
}

TEST_F(LightingControllerTest, PanelShowsTheGroupsOfTheModeOnlyWhileTheViewIsOn)
{
    struct Case {
        int mode;
        PanelGroups groups;
    };
    // VisibleGroups depends only on the mode. Modes 0, 19 and 21 get no group at all, not even the
    // selector.
    const Case cases[] = {
        {1, kGroupSelector | kGroupSpeed | kGroupDirection | kGroupColourB},
        {4, kGroupSelector | kGroupSpeed},
        {6, kGroupSelector | kGroupColourA},
        {10, kGroupSelector | kGroupSpeed | kGroupColourB},
        {12, kGroupSelector | kGroupSpeed | kGroupDirection},
        {17, kGroupSelector | kGroupPalette},
        {18, kGroupSelector | kGroupDirection},
        {20, kGroupSelector | kGroupUser},
        {0, 0},
        {19, 0},
        {21, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VisibleGroups(c.mode), c.groups) << "mode " << c.mode;

    LoadAndShow({1, 6}, 1);
    EXPECT_EQ(controller.Panel().visible, 0u) << "view off hides the panel";
    ViewOn();
    EXPECT_EQ(controller.Panel().visible, VisibleGroups(1));
    controller.SelectMode(1);
    EXPECT_EQ(controller.Panel().visible, VisibleGroups(6));
}

TEST_F(LightingControllerTest, DirectionControlsFollowTheMode)
{
    struct Case {
        int mode;
        std::uint8_t direction;
        std::string_view layoutKey;
        std::string_view left;
        std::string_view right;
    };
    // Modes 1 and 3 share one layout. The pictures depend on both the mode and whether the stored
    // direction is 255 or 0.
    const Case cases[] = {
        {1, 255, "CONTROL_BLFXLStaPic2", "leftdown.bmp", "rightup.bmp"},
        {3, 0, "CONTROL_BLFXLStaPic2", "leftup.bmp", "rightdown.bmp"},
        {12, 255, "CONTROL_BLFXLStaPic3", "updown.bmp", "downup.bmp"},
        {12, 0, "CONTROL_BLFXLStaPic3", "upup.bmp", "downdown.bmp"},
        {18, 255, "CONTROL_BLFXLStaPic", "kuosandown.bmp", "julong.bmp"},
        {18, 0, "CONTROL_BLFXLStaPic", "kuosan.bmp", "julongdown.bmp"},
    };
    for (const Case& c : cases) {
        SetByte(0, block::kDirection, c.direction);
        LoadAndShow({1, 3, 12, 18}, c.mode);
        EXPECT_EQ(controller.Panel().directionLayout.left, c.layoutKey) << "mode " << c.mode;
        EXPECT_EQ(controller.Panel().directionPictures.left, c.left) << "mode " << c.mode;
        EXPECT_EQ(controller.Panel().directionPictures.right, c.right) << "mode " << c.mode;
    }
}

TEST_F(LightingControllerTest, DirectionWritesByteThree)
{
    // Profile 2 direction is at 84 + 3 = 87. Each call makes its own transaction, and after 255
    // the left picture is the 255 one.
    LoadAndShow({18}, 18, 2);
    controller.SetDirection(0);
    controller.SetDirection(255);
    EXPECT_EQ(link.calls,
              (std::vector<Call>{Begin(), WriteLighting(87, {0}), End(), Begin(), WriteLighting(87, {255}), End()}));
    EXPECT_EQ(controller.Panel().directionPictures.left, "kuosandown.bmp");
}

TEST_F(LightingControllerTest, ColourButtonWritesColourfulOffAndTheColour)
{
    SetByte(0, block::kColourful, 1);
    LoadAndShow({1, 6}, 1);
    ASSERT_TRUE(controller.Panel().toggleAOn);

    // Button B writes colourful 0 and the RGB in one 4-byte write at offset 4. Both buttons then
    // show the new colour.
    controller.SetColour(ColourButton::B, MakeColour(1, 2, 3));
    EXPECT_EQ(link.calls, (std::vector<Call>{Begin(), WriteLighting(4, {0, 1, 2, 3}), End()}));
    EXPECT_EQ(controller.State().colourful, 0);
    EXPECT_EQ(controller.State().colour, MakeColour(1, 2, 3));
    EXPECT_EQ(controller.Panel().colourButtonA, MakeColour(1, 2, 3)) << "shown in the other button too";
    EXPECT_FALSE(controller.Panel().toggleBOn);
    EXPECT_TRUE(controller.Panel().toggleAOn) << "button B turns off only its own toggle picture";

    controller.SetColour(ColourButton::A, MakeColour(9, 8, 7));
    EXPECT_FALSE(controller.Panel().toggleAOn);
    EXPECT_EQ(controller.Panel().colourButtonB, MakeColour(9, 8, 7));
}

TEST_F(LightingControllerTest, ColourfulToggleInvertsAndWritesByteFour)
{
    // Profile 1 colourful starts at 0, so the toggles write 1 and then 0 at 42 + 4 = 46.
    LoadAndShow({1}, 1, 1);
    controller.ToggleColourful();
    controller.ToggleColourful();
    EXPECT_EQ(link.calls,
              (std::vector<Call>{Begin(), WriteLighting(46, {1}), End(), Begin(), WriteLighting(46, {0}), End()}));
    EXPECT_FALSE(controller.Panel().toggleAOn);
    EXPECT_FALSE(controller.Panel().toggleBOn);
}

TEST_F(LightingControllerTest, PresetThreeWritesItsBytesAndLeavesTheColourButtons)
{
    SetByte(0, block::kRed, 50);
    LoadAndShow({1}, 1);
    // Preset 3 writes colourful 0 and its RGB. The state colour and both buttons keep the loaded
    // 50/0/0; only the RGB text shows the preset.
    controller.ChoosePreset(3);
    EXPECT_EQ(link.calls, (std::vector<Call>{Begin(), WriteLighting(4, {0, 0, 126, 255}), End()}));
    EXPECT_EQ(controller.Panel().colourButtonA, MakeColour(50, 0, 0));
    EXPECT_EQ(controller.Panel().colourButtonB, MakeColour(50, 0, 0));
    EXPECT_EQ(controller.State().colour, MakeColour(50, 0, 0));
    EXPECT_EQ(controller.Panel().rgbText, (std::array<std::string, 3>{"0", "126", "255"}));

    link.calls.clear();
    controller.ChoosePreset(0);
    controller.ChoosePreset(9);
    EXPECT_TRUE(link.calls.empty());
}

TEST_F(LightingControllerTest, PaletteAndReportRateWriteTheirBytes)
{
    LoadAndShow({17}, 17, 1);
    // Palette 4 and report rate −1 are rejected and write nothing. The chosen palette 2 shows its
    // picture with the "ok" suffix.
    controller.ChoosePalette(2);
    controller.SetReportRate(3);
    controller.ChoosePalette(4);
    controller.SetReportRate(-1);
    EXPECT_EQ(link.calls, (std::vector<Call>{Begin(), WriteLighting(42 + 17, {2}), End(), Begin(),
                                             WriteLighting(42 + 15, {3}), End()}));
    EXPECT_EQ(controller.Panel().palettePictures,
              (std::array<std::string_view, 4>{"hong.bmp", "huang.bmp", "lvok.bmp", "lan.bmp"}));
    EXPECT_EQ(controller.Panel().reportRate, 3);
}

TEST_F(LightingControllerTest, PaletteOutsideTheFourChoicesShowsRed)
{
    // Palette 9 is none of the four choices, so the first picture is shown as chosen.
    SetByte(0, block::kPalette, 9);
    LoadAndShow({17}, 17);
    EXPECT_EQ(controller.Panel().palettePictures[0], "hongok.bmp");
}

TEST_F(LightingControllerTest, RgbFieldsAreCappedAndSendNothing)
{
    LoadAndShow({1}, 1);
    // Editing the text only caps what is shown; no byte is written.
    controller.EditRgbField(1, "300");
    EXPECT_EQ(controller.Panel().rgbText[1], "255");
    EXPECT_TRUE(link.calls.empty());
}

TEST_F(LightingControllerTest, RestoreDefaultsWithoutModeTwentyWritesTheDefaultBlock)
{
    // Profile 1 colourful 0 before the restore, so the state's colourful becomes 1 only from the
    // defaults.
    SetByte(1, block::kColourful, 0);
    LoadAndShow({1, 6}, 1, 1);
    controller.RestoreDefaults();

    std::vector<std::uint8_t> defaults(35, 0);
    const std::uint8_t head[9] = {6, 4, 2, 0, 255, 255, 255, 255, 8};
    std::copy(std::begin(head), std::end(head), defaults.begin());
    // Two transactions: first mode 6 is selected, then the 35-byte default block is written from
    // profile 1's start at 42.
    const std::vector<Call> expected{
        Begin(), WriteLighting(42, {6}),      End(), // the selection of mode 6
        Begin(), WriteLighting(42, defaults), End(),
    };
    EXPECT_EQ(link.calls, expected);

    const LightingState& s = controller.State();
    EXPECT_EQ(s.mode, 6);
    EXPECT_EQ(s.brightness, 4);
    EXPECT_EQ(s.speed, 2);
    EXPECT_EQ(s.direction, 0);
    EXPECT_EQ(s.colourful, 1);
    EXPECT_EQ(s.colour, kWhite);
    EXPECT_EQ(s.loadedColour, kRed);
    const LightingPanel& panel = controller.Panel();
    // Mode 6 is second in the offered list {1, 6}, so it is at position 1. Speed 2 gives position
    // 4 − 2 = 2 and picture 7.bmp.
    EXPECT_EQ(panel.selectedPosition, 1);
    EXPECT_EQ(panel.brightnessPicture, "4.bmp");
    EXPECT_EQ(panel.speedPosition, 2);
    EXPECT_EQ(panel.speedPicture, "7.bmp");
    EXPECT_EQ(panel.directionPictures.left, "leftup.bmp");
    EXPECT_EQ(panel.directionPictures.right, "rightdown.bmp");
    EXPECT_EQ(panel.colourButtonA, kWhite);
    EXPECT_EQ(panel.colourButtonB, kWhite);
    EXPECT_TRUE(panel.toggleAOn);
    EXPECT_TRUE(panel.toggleBOn);
}

} // namespace
} // namespace keyvane::lighting
