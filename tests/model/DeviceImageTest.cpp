/*
 * Tests conversions between the configuration model and device images. A device action is three
 * bytes: type, form, operand. The cases cover mapping actions to key codes and back, encoding the
 * macro library as a macro area and decoding it again (including damaged areas and the decoder's
 * limits), and building a profile's key table image from its records and reading a changed table
 * back into records. Expected device values come from the tables shown in each test.
 */
#include "model/DeviceKeyAction.h"
#include "model/KeyTableImage.h"
#include "model/MacroArea.h"

#include "model/MacroRecord.h"
#include "model/ByteOrder.h"
#include "model/KeyCatalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keyvane::model {
namespace {

using Bytes = std::vector<std::uint8_t>;
using model::MacroAction;
using model::MacroRecord;

constexpr KeyCode kA = 0x01E;
constexpr KeyCode kB = 0x030;
constexpr KeyCode kLeftShift = 0x02A;
constexpr KeyCode kLeftCtrl = 0x01D;
constexpr KeyCode kRightShift = 0x036;
constexpr KeyCode kNum1 = 0x04F;
constexpr KeyCode kVolumeUp = 0x130;
constexpr KeyCode kMute = 0x120;
constexpr KeyCode kPower = 0x15E;

// Clears `fresh` and copies the steps into the record's action array. The caller must keep `steps`
// within that array.
MacroRecord makeMacro(std::u16string_view name, std::uint16_t id, std::uint8_t loops, std::vector<MacroAction> steps)
{
    MacroRecord macro = model::NewMacroRecord(name, id);
    macro.fresh = 0;
    macro.loopCount = loops;
    macro.actionCount = static_cast<std::uint16_t>(steps.size());
    std::copy(steps.begin(), steps.end(), macro.actions.begin());
    return macro;
}

// Formats an action as [type,form,operand] for failure messages.
std::string str(DeviceKeyAction a)
{
    return "[" + std::to_string(a.type) + "," + std::to_string(a.form) + "," + std::to_string(a.operand) + "]";
}

// ---- key actions ---------------------------------------------------------------------------------------------

TEST(KeyCodeOfActionTest, NamesTheKeyOfEveryActionType)
{
    struct Case {
        DeviceKeyAction action;
        KeyCode expected;
        const char* why;
    };
    // Type 1 form 1 takes a button mask, where only one set bit names a key. Form 5 is the wheel.
    // For type 2, any form but 2 is a modifier mask and its lowest set bit wins: 0x22 has bits 1
    // and 5, so bit 1, Left Shift. For type 3, the form is the usage's low byte and the operand
    // its high byte. G-keys need form 0xA2 and number n from 1 to 18, giving 0x200 + n − 1.
    const Case cases[] = {
        {{1, 1, 1}, 0x171, "left button"},
        {{1, 1, 2}, 0x172, "right button"},
        {{1, 1, 4}, 0x173, "middle button"},
        {{1, 1, 3}, 0, "two buttons at once name no key"},
        {{1, 5, 0x01}, 0x161, "wheel up"},
        {{1, 5, 0xFF}, 0x162, "wheel down"},
        {{1, 5, 2}, 0, "other wheel step"},
        {{1, 2, 1}, 0, "other pointer action"},
        {{2, 2, 0x04}, kA, "keyboard usage"},
        {{2, 2, 0x48}, 0x045, "usage shared by Pause and Break gives Pause"},
        {{2, 2, 0x00}, 0, "usage 0"},
        {{2, 1, 0x22}, kLeftShift, "lowest modifier bit wins"},
        {{2, 7, 0x10}, 0x11D, "any second byte but 2 is a modifier mask"},
        {{2, 1, 0x00}, 0, "empty modifier mask"},
        {{3, 0xE9, 0x00}, kVolumeUp, "consumer usage low byte first"},
        {{3, 0x23, 0x01}, 0, "consumer usage outside the consumer table"},
        {{4, 0x81, 0x00}, kPower, "system control"},
        {{4, 0x84, 0x00}, 0, "system usage outside 0x81-0x83"},
        {{6, 0xA2, 1}, 0x200, "G1"},
        {{6, 0xA2, 18}, 0x211, "G18"},
        {{6, 0xA2, 0}, 0, "G-key number 0 is no G-key"},
        {{6, 0xA2, 19}, 0, "G-key number beyond 18"},
        {{6, 0xA1, 1}, 0, "G-key action without its marker"},
        {{0, 0, 0}, 0, "nothing"},
        {{5, 1, 0}, 0, "macro actions name no key"},
        {{7, 2, 4}, 0, "unknown type"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyCodeOfAction(c.action), c.expected) << c.why << " " << str(c.action);
}

TEST(ActionOfSingleKeyTest, ModifiersPointerAndKeyboardKeys)
{
    struct Case {
        std::uint32_t target;
        DeviceKeyAction expected;
        const char* why;
    };
    // Each of the eight modifiers gets type 2 form 1 with its own bit, from Left Ctrl 0x01 to
    // Right Win 0x80. Wheel and buttons become type 1. Every other key becomes a type 2 form 2
    // usage, which is 0 for keys without a device code. The whole 32-bit value is checked, so
    // 0x1002A is not taken as Left Shift.
    const Case cases[] = {
        {kLeftCtrl, {2, 1, 0x01}, "Left Ctrl"},
        {kLeftShift, {2, 1, 0x02}, "Left Shift"},
        {0x038, {2, 1, 0x04}, "Left Alt"},
        {0x15B, {2, 1, 0x08}, "Left Win"},
        {0x11D, {2, 1, 0x10}, "Right Ctrl"},
        {kRightShift, {2, 1, 0x20}, "Right Shift"},
        {0x138, {2, 1, 0x40}, "Right Alt"},
        {0x15C, {2, 1, 0x80}, "Right Win"},
        {0x161, {1, 5, 0x01}, "wheel up"},
        {0x162, {1, 5, 0xFF}, "wheel down"},
        {0x171, {1, 1, 1}, "left button"},
        {0x172, {1, 1, 2}, "right button"},
        {0x173, {1, 1, 4}, "middle button"},
        {kA, {2, 2, 0x04}, "A"},
        {kNum1, {2, 2, 0x59}, "Num 1"},
        {kVolumeUp, {2, 2, 0xC0}, "consumer key goes as its device code"},
        {kPower, {2, 2, 0x00}, "system key is not on the keyboard page"},
        {0x16E, {2, 2, 0x00}, "Pan Left has no device code"},
        {0, {2, 2, 0x00}, "no key"},
        {0x1002A, {2, 2, 0x00}, "a value beyond 16 bits is no key, not Left Shift"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActionOfSingleKey(c.target), c.expected) << c.why << " got " << str(ActionOfSingleKey(c.target));
}

// ---- macro area ----------------------------------------------------------------------------------------------

TEST(MacroAreaTest, EmptyLibraryGivesSixteenByteArea)
{
    // An empty library is the 16-byte header alone: marker, size word 16 at byte 2, and names flag
    // at byte 6.
    for (bool withNames : {true, false}) {
        const auto area = BuildMacroArea({}, withNames);
        ASSERT_TRUE(area);
        const Bytes expected{0xAA, 0x55, 16, 0, 0, 0, withNames ? std::uint8_t{1} : std::uint8_t{0}, 0, 0, 0,
                             0,    0,    0,  0, 0, 0};
        EXPECT_EQ(*area, expected) << "names " << withNames;
    }
    EXPECT_EQ(MacroAreaSizesOf({}).minimum, 16u);
    EXPECT_EQ(MacroAreaSizesOf({}).full, 16u);
}

TEST(MacroAreaTest, ThreeStepsAndTwoCharacterNameLaidOut)
{
    const std::vector<MacroRecord> library{makeMacro(
        u"Hi", 4, 3,
        {{50, kA, model::kStepPress}, {40950, kA, model::kStepRelease}, {40960, kLeftShift, model::kStepPress}})};
    const MacroAreaSizes sizes = MacroAreaSizesOf(library);
    // The minimum counts the header (16), one 2-byte offset, and the macro's 4 count bytes plus 3
    // steps of 4 bytes (16), giving 34. The full size adds 2 UTF-16 units of name, giving 38.
    EXPECT_EQ(sizes.minimum, 16u + 2u + 16u);
    EXPECT_EQ(sizes.full, 16u + 2u + 20u);

    const auto area = BuildMacroArea(library, true);
    ASSERT_TRUE(area);
    // A step's first two bytes form a little-endian word: bit 15 set for a press, bits 12–14 the
    // action type, and the delay in tens of ms in the low 12 bits. The form and operand bytes
    // follow.
    const Bytes expected{
        0xAA, 0x55, 38,  0,    1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, // header
        18,   0,                                                   // offset of the macro
        3,    0,    3,   2,                                        // steps, loop count, name length
        0x05, 0xA0, 2,   0x04,                                     // 50 ms -> 5, keyboard, press, usage A
        0xFF, 0x2F, 2,   0x04,                                     // 40 950 ms -> 4095, release
        0x00, 0xA0, 1,   0x02,                                     // 40 960 ms -> 4096 cut to 0, modifier bit
        'H',  0,    'i', 0,
    };
    EXPECT_EQ(*area, expected);

    const auto bare = BuildMacroArea(library, false);
    ASSERT_TRUE(bare);
    // Without names, the area stops at the steps. The size word says 34, the names flag is 0, and
    // the name-length byte at 21 is 0.
    ASSERT_EQ(bare->size(), 34u);
    EXPECT_EQ(LoadLe16(bare->data() + 2), 34);
    EXPECT_EQ(LoadLe16(bare->data() + 6), 0) << "names flag";
    EXPECT_EQ((*bare)[21], 0) << "name length without names";
}

TEST(MacroAreaTest, StepsByKeyKind)
{
    struct Case {
        MacroAction step;
        std::array<std::uint8_t, 4> expected;
        const char* why;
    };
    // Delays are divided by 10 and truncated, so 125 ms becomes 12. For 0xFFFFFFFF, a tenth is
    // 0x19999999, whose low 12 bits give 0x999.
    const Case cases[] = {
        {{0, kA, 0}, {0x00, 0xA0, 2, 0x04}, "keyboard key press"},
        {{0, kA, 1}, {0x00, 0x20, 2, 0x04}, "release clears bit 15"},
        {{0, kA, 7}, {0x00, 0x20, 2, 0x04}, "any state but 0 is a release"},
        {{125, kLeftCtrl, 0}, {12, 0xA0, 1, 0x01}, "modifier as [1, bit]; 125 ms is 12 tens"},
        {{0, kRightShift, 0}, {0x00, 0xA0, 1, 0x20}, "Right Shift bit"},
        {{0, kVolumeUp, 0}, {0x00, 0xA0, 2, 0xC0}, "consumer key is a keyboard step with its device code"},
        {{0, kPower, 0}, {0x00, 0xC0, 0x81, 0x00}, "system key, type 4"},
        {{0, 0x171, 0}, {0x00, 0x90, 1, 1}, "left button, type 1"},
        {{0, 0x173, 0}, {0x00, 0x90, 1, 4}, "middle button"},
        {{0, 0x161, 1}, {0x00, 0x10, 5, 0x01}, "wheel up"},
        {{0, 0x162, 1}, {0x00, 0x10, 5, 0xFF}, "wheel down"},
        {{0, 0x16E, 0}, {0x00, 0x80, 0, 0}, "key without device code, type 0"},
        {{0xFFFFFFFF, kA, 1}, {0x99, 0x29, 2, 0x04}, "huge delay: its tenth keeps the low 12 bits only"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeMacroStep(c.step), c.expected) << c.why;
}

TEST(MacroAreaTest, StepsReadBackAsStepsThatCanBeSentAgain)
{
    struct Case {
        std::array<std::uint8_t, 4> bytes;
        MacroAction expected;
        const char* why;
    };
    // Types 5, 6 and 7 cannot be carried by a step and decode to kNoKey.
    const Case cases[] = {
        {{0x05, 0xA0, 2, 0x04}, {50, kA, 0}, "keyboard key press"},
        {{0x00, 0x20, 1, 0x01}, {0, kLeftCtrl, 1}, "modifier release"},
        {{0x00, 0xC0, 0x81, 0x00}, {0, kPower, 0}, "system key"},
        {{0x00, 0x90, 5, 0xFF}, {0, 0x162, 0}, "wheel down"},
        {{0x00, 0xE0, 0xA2, 0x01}, {0, kNoKey, 0}, "type 6 is a G-key action, which no step carries"},
        {{0x00, 0xD0, 0x01, 0x02}, {0, kNoKey, 0}, "type 5 is a macro action"},
        {{0x00, 0xF0, 2, 0x04}, {0, kNoKey, 0}, "type 7 is nothing"},
    };
    for (const Case& c : cases) {
        const MacroAction step = DecodeMacroStep(std::span<const std::uint8_t, 4>(c.bytes));
        EXPECT_EQ(step, c.expected) << c.why;
        // Encoding a decoded step and decoding it again must give the same step, so steps read
        // from a device can be sent back unchanged.
        EXPECT_EQ(DecodeMacroStep(std::span<const std::uint8_t, 4>(EncodeMacroStep(step))), step) << c.why;
    }
}

TEST(MacroAreaTest, AreaReadsBackAsTheLibrary)
{
    // Ids are given out of order, and one macro has an empty name and no steps, to show the
    // decoder renumbers and fills in names.
    const std::vector<MacroRecord> library{
        makeMacro(u"Fire", 7, 2,
                  {{10, kA, 0}, {20, kA, 1}, {0, kLeftCtrl, 0}, {0, kVolumeUp, 0}, {30, kPower, 1}, {0, 0x172, 0}}),
        makeMacro(u"", 3, 255, {}),
        makeMacro(u"\u00e9t\u00e9", 9, 1, {{40000, 0x162, 0}}),
    };
    for (bool withNames : {true, false}) {
        const auto area = BuildMacroArea(library, withNames);
        ASSERT_TRUE(area);
        const DecodedMacroArea decoded = DecodeMacroArea(*area, u"M");
        ASSERT_EQ(decoded.macros.size(), library.size());
        EXPECT_EQ(decoded.notes.droppedMacros, 0u);
        for (std::size_t i = 0; i < library.size(); ++i) {
            const MacroRecord& got = decoded.macros[i];
            EXPECT_EQ(got.id, i + 1) << "ids follow the area order";
            EXPECT_EQ(got.loopCount, library[i].loopCount);
            EXPECT_EQ(got.fresh, 0);
            const std::u16string expectedName =
                withNames && !library[i].Name().empty() ? library[i].Name() : u"M" + std::u16string(1, u'1' + i);
            EXPECT_EQ(got.Name(), expectedName) << i;
            ASSERT_EQ(got.actionCount, library[i].actionCount);
            for (std::size_t s = 0; s < got.actionCount; ++s) {
                EXPECT_EQ(got.actions[s].key, library[i].actions[s].key) << i << "/" << s;
                EXPECT_EQ(got.actions[s].delay, library[i].actions[s].delay);
                EXPECT_EQ(got.actions[s].state, library[i].actions[s].state);
            }
        }
    }
}

// A two-macro area: macro 1 "AB" with 2 steps at offset 20, macro 2 "CD" with 3 steps at offset 36.
Bytes twoMacroArea()
{
    // Header 16 + two offsets 4 puts macro 1 at 20; its 4 + 8 + 4 bytes put macro 2 at 36; its 4 +
    // 12 + 4 bytes end at 56.
    const std::vector<MacroRecord> library{makeMacro(u"AB", 1, 1, {{10, kA, 0}, {10, kA, 1}}),
                                           makeMacro(u"CD", 2, 1, {{10, kB, 0}, {10, kB, 1}, {10, kA, 0}})};
    return *BuildMacroArea(library, true);
}

TEST(MacroAreaTest, MalformedAreasDecodeOnlyWhatIsValid)
{
    const Bytes valid = twoMacroArea();
    ASSERT_EQ(valid.size(), 56u);
    ASSERT_EQ(LoadLe16(valid.data() + 16), 20);
    ASSERT_EQ(LoadLe16(valid.data() + 18), 36);

    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::size_t macros;
        std::vector<std::size_t> steps; // per decoded macro
        std::vector<std::u16string> names;
        MacroAreaDecodeNotes notes;
    };
    // Returns a damage function that writes one little-endian 16-bit word at `at`.
    auto set16 = [](std::size_t at, std::uint16_t v) { return [=](Bytes& b) { StoreLe16(b.data() + at, v); }; };
    // Notes are compared as marked, announced, dropped, truncated and unnamed. With the area cut
    // at 45, macro 2's steps at 40–51 keep one whole step, and its name is gone. A step count of
    // 0xFFFF reads bytes 40–55, name included, as 4 steps. Zeroing a name's length or its first
    // unit gives the default name without counting it as unnamed.
    const Case cases[] = {
        {"intact", [](Bytes&) {}, 2, {2, 3}, {u"AB", u"CD"}, {true, 2, 0, 0, 0}},
        {"shorter than the header", [](Bytes& b) { b.resize(15); }, 0, {}, {}, {false, 0, 0, 0, 0}},
        {"no marker", set16(0, 0x55AB), 0, {}, {}, {false, 0, 0, 0, 0}},
        {"size word covers the header only", set16(2, 16), 0, {}, {}, {true, 2, 2, 0, 0}},
        {"size word below the header", set16(2, 3), 0, {}, {}, {true, 2, 2, 0, 0}},
        {"cut inside the second macro's steps",
         [](Bytes& b) { b.resize(45); },
         2,
         {2, 1},
         {u"AB", u"Macro 2"},
         {true, 2, 0, 1, 1}},
        {"size word ends inside the first name", set16(2, 34), 1, {2}, {u"Macro 1"}, {true, 2, 1, 0, 1}},
        {"first offset beyond the area", set16(16, 0xFFFF), 0, {}, {}, {true, 2, 2, 0, 0}},
        {"second offset inside the header", set16(18, 4), 1, {2}, {u"AB"}, {true, 2, 1, 0, 0}},
        {"count far above the macros: the third offset is macro bytes (2) and stops it",
         set16(4, 0xFFFF),
         2,
         {2, 3},
         {u"AB", u"CD"},
         {true, 0xFFFF, 0xFFFD, 0, 0}},
        {"step count of the last macro runs past the end",
         set16(36, 0xFFFF),
         2,
         {2, 4},
         {u"AB", u"Macro 2"},
         {true, 2, 0, 1, 1}},
        {"name length past the end", [](Bytes& b) { b[39] = 200; }, 2, {2, 3}, {u"AB", u"Macro 2"}, {true, 2, 0, 0, 1}},
        {"zero name length", [](Bytes& b) { b[23] = 0; }, 2, {2, 3}, {u"Macro 1", u"CD"}, {true, 2, 0, 0, 0}},
        {"name of zero units",
         [](Bytes& b) {
             b[32] = 0;
             b[33] = 0;
         },
         2,
         {2, 3},
         {u"Macro 1", u"CD"},
         {true, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Bytes bytes = valid;
        c.damage(bytes);
        // The prefix is followed by the 1-based position, giving "Macro 2" in the cases above.
        const DecodedMacroArea decoded = DecodeMacroArea(bytes, u"Macro ");
        ASSERT_EQ(decoded.macros.size(), c.macros) << c.name;
        for (std::size_t i = 0; i < c.macros; ++i) {
            EXPECT_EQ(decoded.macros[i].actionCount, c.steps[i]) << c.name << " macro " << i;
            EXPECT_EQ(decoded.macros[i].Name(), c.names[i]) << c.name << " macro " << i;
        }
        EXPECT_EQ(decoded.notes.marked, c.notes.marked) << c.name;
        EXPECT_EQ(decoded.notes.announcedMacros, c.notes.announcedMacros) << c.name;
        EXPECT_EQ(decoded.notes.droppedMacros, c.notes.droppedMacros) << c.name;
        EXPECT_EQ(decoded.notes.truncatedMacros, c.notes.truncatedMacros) << c.name;
        EXPECT_EQ(decoded.notes.unnamedMacros, c.notes.unnamedMacros) << c.name;
    }
}

TEST(MacroAreaTest, DecoderKeepsAtMostHundredMacrosAndFourThousandSteps)
{
    // Ids run from 1 to 101; the decoder keeps the first 100 and counts one dropped.
    std::vector<MacroRecord> many(101);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = makeMacro(u"x", static_cast<std::uint16_t>(i + 1), 1, {});
    const DecodedMacroArea decoded = DecodeMacroArea(*BuildMacroArea(many, true), u"M");
    EXPECT_EQ(decoded.macros.size(), 100u);
    EXPECT_EQ(decoded.notes.droppedMacros, 1u);

    // One macro announcing 5000 steps, all present.
    Bytes area(16 + 2 + 4 + 4 * 5000, 0);
    StoreLe16(area.data(), kMacroAreaMarker);
    StoreLe16(area.data() + 2, static_cast<std::uint16_t>(area.size()));
    StoreLe16(area.data() + 4, 1);
    StoreLe16(area.data() + 16, 18);
    StoreLe16(area.data() + 18, 5000);
    area[20] = 1;
    const DecodedMacroArea big = DecodeMacroArea(area, u"M");
    ASSERT_EQ(big.macros.size(), 1u);
    EXPECT_EQ(big.macros[0].actionCount, model::kMaxMacroActions);
    EXPECT_EQ(big.notes.truncatedMacros, 1u);
}

// ---- key tables ----------------------------------------------------------------------------------------------

// A default table with a few known positions; the rest are [0,0,0].
Bytes fixtureDefaultTable()
{
    // 378 bytes hold positions 0 to 125 of three bytes each. Position 1 keeps [0,0,0], so no
    // default key names it.
    Bytes table(378, 0);
    StoreAction(table, 0, {2, 2, 0x04});    // A
    StoreAction(table, 2, {6, 0xA2, 1});    // G1
    StoreAction(table, 3, {2, 1, 0x02});    // Left Shift
    StoreAction(table, 4, {3, 0xE2, 0x00}); // Mute
    StoreAction(table, 125, {2, 2, 0x05});  // B, last position of a 378-byte table
    return table;
}

TEST(KeyTableImageTest, EachKindWritesItsAction)
{
    const Bytes defaults = fixtureDefaultTable();
    const std::vector<std::uint32_t> library{3, 5, 7}; // macro ids in library order
    // Maps a macro id to its index in `library`, so id 7 gives 2. Unknown ids give 0, like the
    // "missing macro id" case.
    const auto position = [&](std::uint32_t id) -> std::uint8_t {
        for (std::size_t i = 0; i < library.size(); ++i)
            if (library[i] == id)
                return static_cast<std::uint8_t>(i);
        return 0;
    };
    struct Case {
        std::uint16_t kind;
        std::uint32_t value;
        DeviceKeyAction expected;
        const char* why;
    };
    const Case cases[] = {
        {kKindDefault, 0, {2, 2, 0x04}, "default keeps the factory action"},
        {kKindDisabled, 0, {0, 0, 0}, "disabled"},
        {kKindSingleKey, kLeftShift, {2, 1, 0x02}, "Left Shift"},
        {kKindSingleKey, kNum1, {2, 2, 0x59}, "Num 1"},
        {kKindSingleKey, kVolumeUp, {2, 2, 0xC0}, "V+"},
        {kKindSingleKey, kPower, {2, 2, 0x00}, "Power"},
        {kKindSingleKey, 0x171, {1, 1, 1}, "left button"},
        {kKindLaunchProgram, 0, {2, 2, 0x04}, "programs are not the keyboard's: default"},
        {kKindPlayMacro, 7, {5, 1, 2}, "macro by its position in the library"},
        {kKindPlayMacro, 9, {5, 1, 0}, "missing macro id gives position 0"},
        {kKindStopMacro, 0, {5, 2, 0}, "stop macro"},
        {kKindTextBlock, 0, {0, 0, 0}, "text blocks are disabled on the keyboard"},
        {kKindMultimedia, 6, {3, 0xE9, 0x00}, "V+ entry"},
        {kKindMultimedia, 17, {3, 0x8A, 0x01}, "Mail entry, usage high byte"},
        {kKindMultimedia, 18, {2, 2, 0x04}, "entry outside the list keeps the default"},
        {kKindKeyboardFunction, 3, {5, 5, 3}, "keyboard function"},
        {kKindKeyboardFunction, 0x104, {2, 2, 0x04}, "function number beyond a byte keeps the default"},
        {9, 1, {2, 2, 0x04}, "unknown kind keeps the default"},
    };
    for (const Case& c : cases) {
        ConfigBlock block;
        // Position 0's default action names A, so the record in A's slot of profile 1 decides
        // position 0 of the image.
        block.records[RecordIndex(1, SlotOfCode(kA))] = {c.kind, 0, c.value, 0, 0};
        const Bytes image = BuildKeyTableImage(defaults, 378, RecordsOfProfile(block, 1), position);
        ASSERT_EQ(image.size(), 378u);
        EXPECT_EQ(*ActionAt(image, 0), c.expected) << c.why << " got " << str(*ActionAt(image, 0));
        // Position 0 is put back to its default, so the whole-image comparison shows that no other
        // position was touched.
        Bytes rest = image;
        StoreAction(rest, 0, {2, 2, 0x04});
        EXPECT_EQ(rest, defaults) << c.why << ": other positions must keep their defaults";
    }
}

TEST(KeyTableImageTest, OnlyTheProfilesOwnRecordsAndKnownPositionsCount)
{
    const Bytes defaults = fixtureDefaultTable();
    ConfigBlock block;
    // Profile 0 disables A; profile 2 maps G1, Left Shift, Mute and B; slot 0 holds a record no position names.
    block.records[RecordIndex(0, SlotOfCode(kA))].kind = kKindDisabled;
    // Slot 256 is G1's, the key named by position 2's default action; keyboard function 4 gives
    // [5,5,4].
    block.records[RecordIndex(2, 256)] = {kKindKeyboardFunction, 0x0301, 4, 0, 0};
    block.records[RecordIndex(2, SlotOfCode(kLeftShift))] = {kKindSingleKey, 0, kA, 0, 0};
    block.records[RecordIndex(2, SlotOfCode(kMute))] = {kKindStopMacro, 0, 0, 0, 0};
    block.records[RecordIndex(2, SlotOfCode(kB))] = {kKindDisabled, 0, 0, 0, 0};
    // Slot 0 belongs to no key named in the default table, so this record cannot reach the image.
    block.records[RecordIndex(2, 0)] = {kKindSingleKey, 0, kA, 0, 0};

    const Bytes image = BuildKeyTableImage(defaults, 378, RecordsOfProfile(block, 2), {});
    EXPECT_EQ(*ActionAt(image, 0), (DeviceKeyAction{2, 2, 0x04})) << "profile 0's record does not leak";
    EXPECT_EQ(*ActionAt(image, 1), (DeviceKeyAction{0, 0, 0})) << "a position naming no key stays as it is";
    EXPECT_EQ(*ActionAt(image, 2), (DeviceKeyAction{5, 5, 4}));
    EXPECT_EQ(*ActionAt(image, 3), (DeviceKeyAction{2, 2, 0x04}));
    EXPECT_EQ(*ActionAt(image, 4), (DeviceKeyAction{5, 2, 0}));
    EXPECT_EQ(*ActionAt(image, 125), (DeviceKeyAction{0, 0, 0}));

    // A 512-byte transfer from a shorter default table: zero beyond it, 170 positions.
    const Bytes wide = BuildKeyTableImage(defaults, 512, RecordsOfProfile(block, 2), {});
    ASSERT_EQ(wide.size(), 512u);
    EXPECT_EQ(*ActionAt(wide, 125), (DeviceKeyAction{0, 0, 0}));
    EXPECT_TRUE(std::all_of(wide.begin() + 378, wide.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(KeyTableReadBackTest, ActionsBecomeRecords)
{
    struct Case {
        DeviceKeyAction action;
        ReadBackAssignment expected;
        const char* why;
    };
    // The second argument limits macro positions: with 2, positions 0 and 1 become ids 1 and 2,
    // and position 2 is not known. Actions that cannot be taken over give Disabled with `known`
    // false.
    const Case cases[] = {
        {{5, 1, 0}, {kKindPlayMacro, 1, true}, "macro position 0 is id 1"},
        {{5, 1, 1}, {kKindPlayMacro, 2, true}, "last macro of two"},
        {{5, 1, 2}, {kKindDisabled, 0, false}, "macro position beyond the area"},
        {{5, 2, 9}, {kKindStopMacro, 0, true}, "stop macro"},
        {{5, 5, 3}, {kKindKeyboardFunction, 3, true}, "keyboard function"},
        {{5, 9, 3}, {kKindDisabled, 0, false}, "unknown macro action"},
        {{3, 0xE9, 0x00}, {kKindMultimedia, 6, true}, "V+ is multimedia entry 6"},
        {{3, 0x8A, 0x01}, {kKindMultimedia, 17, true}, "Mail"},
        {{3, 0x23, 0x01}, {kKindDisabled, 0, false}, "consumer usage outside the multimedia list"},
        {{1, 1, 2}, {kKindSingleKey, 0x172, true}, "right button"},
        {{1, 5, 0xFF}, {kKindSingleKey, 0x162, true}, "wheel down"},
        {{1, 1, 8}, {kKindSingleKey, 0, true}, "pointer action without a key"},
        {{2, 2, 0x59}, {kKindSingleKey, kNum1, true}, "Num 1"},
        {{2, 2, 0xC0}, {kKindSingleKey, kVolumeUp, true}, "V+ as a device code"},
        {{2, 2, 0x00}, {kKindDisabled, 0, false}, "usage without a key"},
        {{2, 1, 0x20}, {kKindSingleKey, kRightShift, true}, "Right Shift bit"},
        {{0, 0, 0}, {kKindDisabled, 0, true}, "nothing"},
        {{0, 3, 0}, {kKindDisabled, 0, false}, "type 0 with payload"},
        {{4, 0x81, 0}, {kKindDisabled, 0, false}, "system control is not taken over"},
        {{6, 0xA2, 1}, {kKindDisabled, 0, false}, "G-key action on another position"},
        {{9, 9, 9}, {kKindDisabled, 0, false}, "unknown type"},
    };
    for (const Case& c : cases) {
        const ReadBackAssignment got = AssignmentOfAction(c.action, 2);
        EXPECT_EQ(got.kind, c.expected.kind) << c.why;
        EXPECT_EQ(got.value, c.expected.value) << c.why;
        EXPECT_EQ(got.known, c.expected.known) << c.why;
    }
}

TEST(KeyTableReadBackTest, OnlyChangedPositionsSetTheirKeysRecord)
{
    const Bytes defaults = fixtureDefaultTable();
    Bytes keyboard = defaults;
    // Only positions that differ from the defaults are read. G1 becomes keyboard function 1 and
    // keeps its tag in aux. An unknown action disables Left Shift and is counted.
    StoreAction(keyboard, 2, {5, 5, 1});    // G1 -> keyboard function 1
    StoreAction(keyboard, 3, {9, 9, 9});    // Left Shift -> something unknown
    StoreAction(keyboard, 1, {2, 2, 0x04}); // a position without a default key: nothing to set
    ConfigBlock block;
    block.records[RecordIndex(0, 256)].aux = 0x0301;
    // A's position is unchanged, so its record, light value included, must stay untouched.
    block.records[RecordIndex(0, SlotOfCode(kA))].light = 1;

    const std::size_t unknown = ReadKeyTableInto(defaults, keyboard, 0, RecordsOfProfile(block, 0));
    EXPECT_EQ(unknown, 1u);
    EXPECT_EQ(block.records[RecordIndex(0, 256)], (KeyAssignment{kKindKeyboardFunction, 0x0301, 1, 0, 0}))
        << "the G-key tag stays";
    EXPECT_EQ(block.records[RecordIndex(0, SlotOfCode(kLeftShift))].kind, kKindDisabled);
    EXPECT_EQ(block.records[RecordIndex(0, SlotOfCode(kA))], (KeyAssignment{0, 0, 0, 1, 0}))
        << "unchanged position leaves the record alone";
    EXPECT_EQ(block.records[RecordIndex(0, 0)], KeyAssignment{});

    // Tables of different lengths: only the positions both hold are compared.
    Bytes shortTable(10, 0);
    EXPECT_EQ(ReadKeyTableInto(defaults, shortTable, 0, RecordsOfProfile(block, 1)), 0u);
    EXPECT_EQ(block.records[RecordIndex(1, SlotOfCode(kA))].kind, kKindDisabled) << "position 0 of 3";
    EXPECT_EQ(block.records[RecordIndex(1, SlotOfCode(kB))].kind, kKindDefault) << "position 125 is not compared";
}

} // namespace
} // namespace keyvane::model
