/*
 * Tests the lighting preview engine by feeding it PreviewInput frames and reading back each
 * button's action and colour. A fixture pairs one PreviewEngine with a ScriptedRandom that the
 * engine holds by reference, so tests can script the random numbers and count draws and reseeds.
 * Table-driven cases build a fresh engine for each case so no state leaks between them. Further
 * tests check that the effect tables name only real light buttons and that every mode lights the
 * board under a seeded source. Others cover state carried across mode changes, ClearInitialised,
 * key presses and the lighting view being off.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "lighting/LightingFakes.h"
#include "lighting/PreviewEngine.h"

// Expected colours below are worked out by hand from the effect rules and tables (hue palette entries, level
// curves, floor(c * L / 255) scaling), not taken from the engine.

namespace keyvane::lighting {
namespace {

using namespace preview;

// With 255 in each channel, floor(255 * L / 255) = L, so a single-colour effect at level L shows
// as Grey(L).
constexpr Colour kWhiteUser = MakeColour(255, 255, 255);

// The lighting view is on and every other field, such as modeGeneration and palette, keeps its
// default; tests that need a mode change or a palette set those afterwards.
PreviewInput input(int mode, std::uint8_t colourful, std::uint8_t direction, Colour user = kWhiteUser)
{
    PreviewInput in;
    in.mode = mode;
    in.colourful = colourful;
    in.direction = direction;
    in.userColour = user;
    in.lightingView = true;
    return in;
}

class PreviewTest : public ::testing::Test {
protected:
    // The engine takes the random source in its constructor, so random is declared before engine
    // and is built first; swapping the member order would hand the engine an unconstructed object.
    PreviewTest() : engine(random) {}

    // ASSERT_TRUE inside this void helper ends only Run, not the calling test, so the test's later
    // checks still run after a failed frame.
    void Run(const PreviewInput& in, int frames)
    {
        for (int i = 0; i < frames; ++i)
            ASSERT_TRUE(engine.Frame(in));
    }
    // The control must be one the output holds, since the result of Of() is dereferenced directly.
    LightAction Action(int control) const { return engine.Output().Of(control)->action; }
    // The colour a button shows this frame; fails the test when it is not shown.
    Colour Shown(int control) const
    {
        const ButtonLight* light = engine.Output().Of(control);
        EXPECT_NE(light, nullptr) << control;
        if (light == nullptr)
            return 0xFFFFFFFF;
        EXPECT_EQ(light->action, LightAction::Show) << "button " << control;
        return light->colour;
    }

    testing::ScriptedRandom random;
    PreviewEngine engine;
};

struct Expectation {
    int control;
    Colour colour;
};

struct FrameCase {
    const char* what;
    int mode;
    std::uint8_t colourful;
    std::uint8_t direction;
    Colour user;
    int frames; // the expectations hold after this many frames of a fresh engine
    std::vector<Expectation> shown;
};

constexpr Colour kUser = MakeColour(200, 100, 50);
constexpr Colour Grey(std::uint8_t v)
{
    return MakeColour(v, v, v);
}

TEST_F(PreviewTest, HandWorkedFramesPerEffect)
{
    // Each description gives the hand derivation. For example, mode 5 single colour with kUser at
    // level 6 gives floor(200*6/255) = 4, floor(100*6/255) = 2 and floor(50*6/255) = 1, which is
    // MakeColour(4, 2, 1).
    const FrameCase cases[] = {
        {"mode 1 colourful: p = 9, column k shows P[9 + 9k]; two-cell keys end with their right cell",
         1,
         1,
         255,
         kWhiteUser,
         1,
         {{1041, MakeColour(0, 2, 255)},    // column 13, P[126]
          {1043, MakeColour(81, 0, 255)},   // Backspace, columns 14 and 15: P[144]
          {1070, MakeColour(81, 0, 255)},   // Enter
          {1089, MakeColour(81, 0, 255)},   // right Ctrl
          {1086, MakeColour(0, 206, 255)},  // right Alt, columns 9 and 10: P[99]
          {1120, MakeColour(255, 0, 4)},    // numeric 0, columns 19 and 20: P[189]
          {1091, MakeColour(176, 0, 255)},  // Print Screen, column 16: P[153]
          {1087, MakeColour(0, 104, 255)},  // Right Win, column 11: P[108]
          {1174, MakeColour(176, 0, 255)},  // Fn, column 16 left of the Up arrow: P[153]
          {1000, MakeColour(255, 32, 0)},   // G1, with column 0: P[9]
          {1143, MakeColour(255, 32, 0)}}}, // G9
        {"mode 1 single colour backwards: q = 89, column 0 at Pulse96[89] = 39",
         1,
         0,
         0,
         kWhiteUser,
         1,
         {{1082, Grey(39)}, {1083, Grey(39)}}},
        {"mode 2 colourful: p = 4, column k shows P[4 + 5k]",
         2,
         1,
         255,
         kWhiteUser,
         1,
         {{1043, MakeColour(0, 255, 73)}, {1086, MakeColour(29, 255, 0)}}},
        {"mode 2 single colour forwards, frame 7: b = 28; column 19 reads Wave129[128] = 0, column 20 wraps to 5",
         2,
         0,
         255,
         kWhiteUser,
         7,
         {{1083, Grey(146)}, {1104, Grey(0)}, {1105, Grey(33)}}},
        {"mode 3 colourful: p = 4 along the snake",
         3,
         1,
         255,
         kWhiteUser,
         1,
         {{1093, MakeColour(255, 10, 0)}, {1095, MakeColour(255, 50, 0)}}},
        {"mode 3 single colour: snake position 0 at Pulse96[4] = 33", 3, 0, 255, kWhiteUser, 1, {{1093, Grey(33)}}},
        {"mode 4 backwards: every key P[190]",
         4,
         0,
         0,
         kWhiteUser,
         1,
         {{1093, MakeColour(255, 0, 2)}, {1174, MakeColour(255, 0, 2)}, {1042, MakeColour(255, 0, 2)}}},
        {"mode 4 forwards: P[2]", 4, 1, 255, kWhiteUser, 1, {{1058, MakeColour(255, 5, 0)}}},
        {"mode 5 colourful: level Breath128[2] = 4, column k P[7k]",
         5,
         1,
         0,
         kWhiteUser,
         1,
         {{1043, MakeColour(0, 2, 4)}, {1086, MakeColour(0, 4, 0)}}},
        {"mode 5 single colour, frame 2: level Breath128[4] = 6", 5, 0, 0, kUser, 2, {{1058, MakeColour(4, 2, 1)}}},
        {
            "mode 6 colourful: ring r shows P[129 - 11r]",
            6,
            1,
            0,
            kWhiteUser,
            1,
            {{1050, MakeColour(3, 0, 255)},
             {1036, MakeColour(0, 29, 255)},
             {1102, MakeColour(255, 26, 0)},
             {1000, MakeColour(255, 241, 0)},  // G1 in ring 9: P[30]
             {1104, MakeColour(255, 0, 4)},    // Num Lock in ring 12: P[-3], that is P[189]
             {1118, MakeColour(213, 0, 255)}}, // keypad Enter in ring 15: P[156]
        },
        {"mode 6 single colour: the user colour everywhere", 6, 0, 0, kUser, 1, {{1058, kUser}, {1174, kUser}}},
        {"mode 11, first frame: phases 33k + 33 (wrapped) plus 3; position 63 had exactly 192 and restarts at 0",
         11,
         0,
         0,
         kWhiteUser,
         1,
         {{1093, MakeColour(194, 255, 0)},
          {1075, MakeColour(255, 0, 220)},
          {1076, MakeColour(255, 1, 0)},
          {1077, MakeColour(194, 255, 0)}}},
        {"mode 11, second frame", 11, 0, 0, kWhiteUser, 2, {{1076, MakeColour(255, 7, 0)}}},
        {"mode 12 backwards: p = 189, row r shows P[(189 + 32r) mod 192]",
         12,
         0,
         0,
         kWhiteUser,
         1,
         {{1022, MakeColour(255, 0, 4)},
          {1029, MakeColour(255, 227, 0)},
          {1086, MakeColour(227, 0, 255)},
          {1143, MakeColour(227, 0, 255)}, // G9 with the bottom row
          {1093, MakeColour(255, 0, 4)}}}, // Pause with the top row
        {"mode 13, second frame: the seed below column 9 reaches the space bar",
         13,
         0,
         0,
         kWhiteUser,
         2,
         {{1086, Grey(235)}, {1022, Grey(0)}, {1090, Grey(0)}}},
        {"mode 14 colourful, first frame: script frame 0 lights Esc with hue 12",
         14,
         1,
         0,
         kWhiteUser,
         1,
         {{1022, MakeColour(225, 44, 0)}, {1010, MakeColour(0, 0, 0)}}},
        {"mode 14 colourful, second frame: hues 24 and 35, Esc decays to 195",
         14,
         1,
         0,
         kWhiteUser,
         2,
         {{1010, MakeColour(225, 144, 0)}, {1102, MakeColour(181, 225, 0)}, {1022, MakeColour(195, 38, 0)}}},
        {"mode 15, first frame: drops in columns 10, 13 and 16",
         15,
         0,
         0,
         kWhiteUser,
         1,
         {{1023, Grey(235)}, {1026, Grey(235)}, {1091, Grey(235)}, {1010, Grey(0)}}},
        {"mode 15, second frame: drops fall one row, new ones in 3, 6, 9; the seed rises into the space bar",
         15,
         0,
         0,
         kWhiteUser,
         2,
         {{1023, Grey(215)},
          {1038, Grey(235)},
          {1041, Grey(235)},
          {1094, Grey(235)},
          {1010, Grey(235)},
          {1013, Grey(235)},
          {1015, Grey(235)},
          {1086, Grey(235)},
          {1024, Grey(0)}}},
        {"mode 16, second frame: the corner seed spreads to Esc and the key below",
         16,
         0,
         0,
         kWhiteUser,
         2,
         {{1029, Grey(235)}, {1022, Grey(235)}, {1030, Grey(0)}, {1056, Grey(0)}}},
        {"mode 18 forwards: n = 2, ring 0 at P[23], ring 1 at P[44]",
         18,
         0,
         255,
         kWhiteUser,
         1,
         {{1050, MakeColour(255, 152, 0)}, {1036, MakeColour(104, 255, 0)}}},
        {"mode 18 backwards: n = 192, ring 0 at P[21]", 18, 0, 0, kWhiteUser, 1, {{1050, MakeColour(255, 129, 0)}}},
        {"mode 17 shows its first colour, red, for palette choice 0",
         17,
         0,
         0,
         kUser,
         1,
         {{1058, MakeColour(255, 0, 0)}}},
    };
    // Each case gets its own ScriptedRandom, which returns 0 on every draw, and its own engine.
    // The fixture's engine is unused here, and the cases cannot disturb each other.
    for (const FrameCase& c : cases) {
        testing::ScriptedRandom r;
        PreviewEngine fresh(r);
        PreviewInput in = input(c.mode, c.colourful, c.direction, c.user);
        for (int i = 0; i < c.frames; ++i)
            fresh.Frame(in);
        for (const Expectation& e : c.shown) {
            const ButtonLight* light = fresh.Output().Of(e.control);
            ASSERT_NE(light, nullptr);
            EXPECT_EQ(light->action, LightAction::Show) << c.what << ", button " << e.control;
            EXPECT_EQ(light->colour, e.colour) << c.what << ", button " << e.control << std::hex << " got 0x"
                                               << light->colour << " want 0x" << e.colour;
        }
    }
}

TEST_F(PreviewTest, SparkleLightsThreeKeysOfTheRandomOrderPerFrame)
{
    // The fourth and every later draw repeat 7.
    random.values = {300, 510, 7};
    Run(input(10, 1, 0), 1);
    EXPECT_EQ(random.reseeds, 1);
    // Read positions 1, 2, 3 name snake positions 24, 101, 57; hues 300, 510, 7 mod 255; drawn at 255 - 20.
    EXPECT_EQ(Shown(1086), MakeColour(86, 235, 0));
    EXPECT_EQ(Shown(1066), MakeColour(235, 0, 0));
    EXPECT_EQ(Shown(1199), MakeColour(235, 20, 0));
    EXPECT_EQ(Shown(1058), MakeColour(0, 0, 0));

    // The switch to single colour keeps modeGeneration at 0, so the sparkle's intensities carry
    // over: 235 less 20 is 215.
    Run(input(10, 0, 0), 1);
    EXPECT_EQ(random.reseeds, 2);
    EXPECT_EQ(Shown(1086), Grey(215)) << "lit last frame, decayed once more";
}

TEST_F(PreviewTest, CollectingReseedsAndDrawsHuesOnlyWhenColourful)
{
    // Mode 15 reseeds once per frame in either colour setting, but only the colourful frame draws
    // numbers.
    Run(input(15, 0, 0), 1);
    EXPECT_EQ(random.reseeds, 1);
    EXPECT_EQ(random.next, 0u) << "no hues drawn in single-colour mode";
    Run(input(15, 1, 0), 1);
    EXPECT_EQ(random.reseeds, 2);
    EXPECT_GT(random.next, 0u);
}

TEST_F(PreviewTest, ModesWithoutAnEffectClearEveryLightButton)
{
    // The one fixture engine runs all five modes with no modeGeneration change, and each mode must
    // still clear every button.
    for (int mode : {0, 19, 21, 255, -3}) {
        Run(input(mode, 1, 255), 1);
        for (const LightButton& b : LightButtons())
            EXPECT_EQ(Action(b.control), LightAction::Clear) << "mode " << mode << " button " << b.control;
    }
}

TEST_F(PreviewTest, ModeTwentyAndTheViewOffLeaveTheButtonsAlone)
{
    Run(input(20, 1, 255), 1);
    for (const LightButton& b : LightButtons())
        EXPECT_EQ(Action(b.control), LightAction::Keep) << b.control;

    PreviewInput off = input(1, 1, 255);
    // With the view off, Frame returns false and leaves every button at Keep, even in mode 1,
    // which otherwise shows colours.
    off.lightingView = false;
    EXPECT_FALSE(engine.Frame(off));
    for (const LightButton& b : LightButtons())
        EXPECT_EQ(Action(b.control), LightAction::Keep) << b.control;
}

TEST_F(PreviewTest, ModeChangeResetsTheRainFamily)
{
    PreviewInput sparkle = input(10, 0, 0);
    Run(sparkle, 1);
    ASSERT_EQ(Shown(1086), Grey(235));

    PreviewInput rain = input(15, 0, 0);
    // Raising modeGeneration is what tells the engine the mode changed.
    rain.modeGeneration = 1;
    Run(rain, 1);
    EXPECT_EQ(Shown(1086), Grey(0)) << "the sparkle's intensities are gone";
    EXPECT_EQ(Shown(1023), Grey(235)) << "and the drops start at column 10 again";
}

TEST_F(PreviewTest, ClearInitialisedRestartsTheCornerRipples)
{
    // After five frames and ClearInitialised, two more frames must match the second frame of a
    // fresh mode-16 engine in the table above.
    Run(input(16, 0, 0), 5);
    engine.ClearInitialised();
    Run(input(16, 0, 0), 2);
    EXPECT_EQ(Shown(1029), Grey(235));
    EXPECT_EQ(Shown(1022), Grey(235));
}

TEST_F(PreviewTest, SnakePhasesSurviveAModeChange)
{
    // Mode 1 in between must not reset the snake phases, so the third frame here matches the
    // second frame of a fresh mode-11 engine.
    Run(input(11, 0, 0), 1);
    PreviewInput other = input(1, 0, 0);
    other.modeGeneration = 1;
    Run(other, 1);
    PreviewInput back = input(11, 0, 0);
    back.modeGeneration = 2;
    Run(back, 1);
    EXPECT_EQ(Shown(1076), MakeColour(255, 7, 0)) << "position 63 goes on from 0 to 3, it does not start again";
}

TEST_F(PreviewTest, DemonstrationGoesThroughItsScriptAndRipplesAndStartsAgain)
{
    // The script lights Esc only in its first frame; seeing it lit fresh (255 - 30) again proves the state
    // machine came round through the pairs and the ripple.
    int freshEsc = 0;
    bool rippleReachedLeftCtrl = false;
    // The loop length bounds how long one full cycle of script, pairs and ripple may take; both
    // checks look for Grey(225), the fresh level.
    for (int frame = 0; frame < 2000; ++frame) {
        ASSERT_TRUE(engine.Frame(input(14, 0, 0)));
        if (Shown(1022) == Grey(225))
            ++freshEsc;
        if (Shown(1083) == Grey(225))
            rippleReachedLeftCtrl = true;
    }
    EXPECT_TRUE(rippleReachedLeftCtrl);
    EXPECT_GE(freshEsc, 2);
}

TEST(PreviewTables, EveryLightButtonHasAPlaceInEveryTable)
{
    // Building a set drops duplicates, so a smaller size than kSnake's means some button appears
    // twice.
    std::set<int> snake(kSnake.begin(), kSnake.end());
    EXPECT_EQ(snake.size(), kSnake.size()) << "no button twice on the snake";
    std::set<int> grid;
    for (const auto& row : kGrid)
        for (std::uint16_t c : row)
            if (c != kNoKey)
                grid.insert(c);
    // Shared cells add controls to the grid, and their coordinates must lie inside it.
    for (const SharedCell& cell : kSharedCells) {
        EXPECT_LT(cell.row, kGridRows);
        EXPECT_LT(cell.column, kGridColumns);
        grid.insert(cell.control);
    }
    std::map<int, int> ringOf;
    for (int r = 0; r < kRingCount; ++r)
        for (std::uint16_t c : kRings[static_cast<std::size_t>(r)])
            if (c != kNoKey) {
                // emplace fails on a key already present, which catches a button listed in two
                // rings.
                EXPECT_TRUE(ringOf.emplace(c, r).second) << c << " in two rings";
            }

    for (const LightButton& b : LightButtons()) {
        EXPECT_TRUE(snake.count(b.control)) << b.control << " is not on the snake";
        EXPECT_TRUE(grid.count(b.control)) << b.control << " has no grid cell";
        EXPECT_TRUE(ringOf.count(b.control)) << b.control << " is in no ring";
    }
    // This checks the other direction: every non-empty entry in any table, script frames and pairs
    // included, must resolve to a light button index.
    auto named = [](int control, const char* where) {
        if (control != kNoKey) {
            EXPECT_GE(LightButtonIndex(control), 0) << where << " names " << control;
        }
    };
    for (int c : snake)
        named(c, "snake");
    for (int c : grid)
        named(c, "grid");
    for (const auto& [c, r] : ringOf)
        named(c, "ring");
    for (const auto& frame : kScriptFrames)
        for (std::uint16_t c : frame)
            named(c, "script");
    for (const auto& pair : kPairs)
        for (std::uint16_t c : pair)
            named(c, "pair");
    // Requires kSnakeLength distinct entries with the largest below kSnakeLength.
    std::set<int> order(kRandomOrder.begin(), kRandomOrder.end());
    EXPECT_EQ(order.size(), static_cast<std::size_t>(kSnakeLength)) << "mode 10 sparkles on every snake position";
    EXPECT_LT(*order.rbegin(), kSnakeLength);
}

// A seedable random source: the same seed gives the same frames.
class SeededRandom : public PreviewRandom {
public:
    explicit SeededRandom(std::uint32_t seed) : m_state(seed) {}
    // Reseed does nothing, so the sequence depends only on the seed and the number of draws.
    void Reseed() override {}
    int Next() override
    {
        // A linear congruential step in 32-bit unsigned arithmetic, which wraps modulo 2^32. The
        // result keeps bits 16 to 30, giving 0 to 32767.
        m_state = m_state * 1103515245u + 12345u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }

private:
    std::uint32_t m_state;
};

// The buttons a run of frames showed lit (in a colour other than black) at least once.
std::set<int> LitDuring(PreviewEngine& engine, const PreviewInput& in, int frames)
{
    std::set<int> lit;
    for (int f = 0; f < frames; ++f) {
        engine.Frame(in);
        for (const LightButton& b : LightButtons()) {
            const ButtonLight* light = engine.Output().Of(b.control);
            // Colour 0 counts as black. Of() is dereferenced unchecked because every light button
            // is expected in the output.
            if (light->action == LightAction::Show && light->colour != 0)
                lit.insert(b.control);
        }
    }
    return lit;
}

TEST(PreviewModes, EveryModeTheKeyboardOffersLightsTheBoard)
{
    // 400 frames are 20 seconds of preview. The reactive modes light the keys pressed (here only the preview's own
    // typing); every other mode reaches every light button: the keys, Right Win, the G-keys and Fn.
    for (int mode = 1; mode <= 18; ++mode) {
        for (std::uint8_t colourful : {0, 1}) {
            // A fresh engine with the same seed for each mode and colour setting keeps every run
            // repeatable.
            SeededRandom random(7);
            PreviewEngine engine(random);
            const std::set<int> lit = LitDuring(engine, input(mode, colourful, 255, kUser), 400);
            // These modes light only pressed keys, and with no presses here only the preview's own
            // typing lights them, so 20 distinct lit buttons are enough.
            const bool reactive = mode >= 7 && mode <= 9;
            if (reactive) {
                EXPECT_GE(lit.size(), 20u) << "mode " << mode << " colourful " << int(colourful);
                continue;
            }
            for (const LightButton& b : LightButtons())
                EXPECT_TRUE(lit.count(b.control))
                    << "mode " << mode << " colourful " << int(colourful) << " never lights " << b.control;
        }
    }
}

TEST(PreviewModes, FourColoursFollowThePaletteChoice)
{
    const struct {
        std::uint8_t palette;
        Colour colour;
    } cases[] = {
        {0, MakeColour(255, 0, 0)}, {1, MakeColour(255, 255, 0)}, {2, MakeColour(0, 255, 0)},
        {3, MakeColour(0, 0, 255)}, {4, MakeColour(255, 0, 0)}, // a choice the keyboard should not hold shows as red,
                                                                // like the panel shows it
    };
    for (const auto& c : cases) {
        testing::ScriptedRandom random;
        PreviewEngine engine(random);
        PreviewInput in = input(17, 1, 255);
        // palette is set after input(), which leaves it at its default; every button must then
        // show the one colour for that choice.
        in.palette = c.palette;
        ASSERT_TRUE(engine.Frame(in));
        for (const LightButton& b : LightButtons()) {
            EXPECT_EQ(engine.Output().Of(b.control)->action, LightAction::Show) << b.control;
            EXPECT_EQ(engine.Output().Of(b.control)->colour, c.colour) << "palette " << int(c.palette);
        }
    }
}

TEST_F(PreviewTest, ReactiveModesLightThePressedKeyAndFadeAtTheirOwnPace)
{
    const struct {
        int mode;
        Colour first;  // the key on the frame after the press
        Colour eighth; // seven frames later
    } cases[] = {
        {7, MakeColour(176, 88, 44), MakeColour(35, 17, 8)},   // 225, 195, 165, 135, 105, 85, 65, 45
        {8, MakeColour(184, 92, 46), MakeColour(77, 38, 19)},  // 235, 215, ... 20 a frame to 115, then 99
        {9, MakeColour(195, 97, 48), MakeColour(162, 81, 40)}, // 249, 243, ... 6 a frame to 207
    };
    // The colours follow floor(c * L / 255) on kUser (200, 100, 50). For mode 7 at 225:
    // 200*225/255 = 176.47 gives 176, 100*225/255 = 88.2 gives 88, and 50*225/255 = 44.1 gives 44.
    for (const auto& c : cases) {
        testing::ScriptedRandom r;
        PreviewEngine fresh(r);
        PreviewInput in = input(c.mode, 0, 0, kUser);
        // The press comes before the first Frame, so the key is already lit on that frame.
        fresh.Press(1058); // A
        ASSERT_TRUE(fresh.Frame(in));
        EXPECT_EQ(fresh.Output().Of(1058)->colour, c.first) << "mode " << c.mode;
        for (int f = 0; f < 7; ++f)
            fresh.Frame(in);
        EXPECT_EQ(fresh.Output().Of(1058)->colour, c.eighth) << "mode " << c.mode;
        EXPECT_EQ(r.next, 0u) << "mode " << c.mode << ": a key of the user holds the preview's own typing back";
    }
}

TEST_F(PreviewTest, ReactiveRippleSpreadsFromThePressedKey)
{
    // S sits in row 3, column 3; the ripple reaches its neighbours on the next frame and keys two columns off the
    // frame after.
    engine.Press(1059);
    Run(input(8, 0, 0), 1);
    EXPECT_EQ(Shown(1059), Grey(235));
    EXPECT_EQ(Shown(1058), Grey(0)) << "A is not lit yet";
    Run(input(8, 0, 0), 1);
    EXPECT_EQ(Shown(1058), Grey(235)) << "A, left of S";
    EXPECT_EQ(Shown(1060), Grey(235)) << "D, right of S";
    EXPECT_EQ(Shown(1072), Grey(235)) << "X, below S";
    EXPECT_EQ(Shown(1061), Grey(0)) << "F, two columns off";
    Run(input(8, 0, 0), 1);
    EXPECT_EQ(Shown(1061), Grey(235));
}

TEST_F(PreviewTest, AColourfulRippleKeepsTheHueOfItsKey)
{
    // 100 is the first draw and becomes the hue of S. The later values differ, so a neighbour that
    // drew its own hue would not match.
    random.values = {100, 7, 8, 9};
    engine.Press(1059);
    // Two frames: the press, then the spread to the neighbours.
    Run(input(8, 1, 0), 2);
    const Colour ripple = MakeColour(0, 178, 235); // P[100] at 235
    EXPECT_EQ(Shown(1058), ripple);
    EXPECT_EQ(Shown(1060), ripple);
    EXPECT_EQ(Shown(1072), ripple);
}

TEST_F(PreviewTest, WithoutTypingThePreviewTypesARandomKeyEveryFewFrames)
{
    // Snake positions 0 (Pause) and 116 % 115 = 1 (Scroll Lock).
    random.values = {0, 116};
    const PreviewInput in = input(7, 0, 0, kWhiteUser);
    Run(in, 1);
    EXPECT_EQ(Shown(1093), Grey(225));
    // Frames 1 to kTypingInterval - 1 type nothing new, so Scroll Lock stays dark; the frame after
    // them types it.
    for (int f = 1; f < PreviewEngine::kTypingInterval; ++f) {
        Run(in, 1);
        EXPECT_EQ(Shown(1092), Grey(0)) << "frame " << f;
    }
    Run(in, 1);
    EXPECT_EQ(Shown(1092), Grey(225));
    // One draw per typed key, since a single-colour mode draws no hue.
    EXPECT_EQ(random.next, 2u);
}

TEST_F(PreviewTest, AKeyOfTheUserPausesThePreviewsTyping)
{
    const PreviewInput in = input(9, 1, 0);
    // With only 40 scripted, the snake position and the hue both come out as 40.
    random.values = {40};
    Run(in, 1); // types snake position 40 with hue 40
    // drawn is what the first frame used: a position and a hue.
    const std::size_t drawn = random.next;
    engine.Press(1030);
    Run(in, 1);
    EXPECT_EQ(Shown(1030), MakeColour(142, 249, 0)) << "the key of the user, hue 40 at 249";
    EXPECT_EQ(random.next, drawn + 1) << "only the hue was drawn";
    // Counting the press frame, kTypingPause frames pass without typing; the frame after them
    // draws a position and a hue again.
    Run(in, PreviewEngine::kTypingPause - 1);
    EXPECT_EQ(random.next, drawn + 1) << "no typing of its own during the pause";
    Run(in, 1);
    EXPECT_EQ(random.next, drawn + 3) << "a key and its hue once the pause is over";
}

TEST_F(PreviewTest, PressesOutsideTheReactiveModesAreForgotten)
{
    engine.Press(1058);
    // A control that is no light button is passed in as well.
    engine.Press(4242); // no such button
    Run(input(1, 0, 0), 1);
    PreviewInput reactive = input(7, 0, 0);
    reactive.modeGeneration = 1;
    random.values = {0};
    // The press made in mode 1 is gone once mode 7 starts, so this frame shows the preview typing
    // snake position 0, Pause, instead of A.
    Run(reactive, 1);
    EXPECT_EQ(Shown(1058), Grey(0));
    EXPECT_EQ(Shown(1093), Grey(225)) << "the preview typed instead";

    PreviewInput off = reactive;
    off.lightingView = false;
    engine.Press(1058);
    // With the view off Frame returns false, and the press made just before it is dropped rather
    // than shown on the next frame.
    EXPECT_FALSE(engine.Frame(off));
    Run(reactive, 1);
    EXPECT_EQ(Shown(1058), Grey(0)) << "a press while the lighting view is off is not kept for later";
}

TEST(PreviewTables, CurvesAndPaletteEnds)
{
    // Spot checks of the curve tables' peaks and ends, and of the last palette entry, which is
    // pure red.
    EXPECT_EQ(kPulse96[47], 255);
    EXPECT_EQ(kPulse96[48], 255);
    EXPECT_EQ(kPulse96[95], 22);
    EXPECT_EQ(kWave129[16], 255);
    EXPECT_EQ(kWave129[79], 1);
    EXPECT_EQ(kWave129[128], 0);
    EXPECT_EQ(kBreath128[63], 255);
    EXPECT_EQ(kBreath128[127], 3);
    const Rgb last = kHuePalette[191];
    EXPECT_EQ((std::array<int, 3>{last.red, last.green, last.blue}), (std::array<int, 3>{255, 0, 0}));
}

} // namespace
} // namespace keyvane::lighting
