/*
 * Checks the key-button table against the key catalogue: each row's position, control and key, the
 * colour slot of each control, and the lookups by control and by key code. Rows are read through
 * KeyButtonTable and cross-checked with KeyButtonAtPosition, RecordOfCode, KeyIdOfCode and
 * GKeyIndexOfControl. A row that is added, moved or renumbered therefore fails several of these
 * tests at once.
 */
#include "model/KeyButtons.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace keyvane::model {
namespace {

TEST(KeyButtons, RowsAreInPositionOrderWithDistinctControlsAndKeys)
{
    std::set<unsigned> controls;
    std::set<KeyCode> keys;
    // Walks every row by index, so each row's stored position must equal its index, and the lookup
    // by position must return the address of that very row.
    for (std::size_t position = 0; position < kKeyButtonCount; ++position) {
        const KeyButton& button = KeyButtonTable()[position];
        EXPECT_EQ(button.position, position);
        EXPECT_EQ(KeyButtonAtPosition(position), &button);
        // std::set::insert sets .second to false on a repeat, so a control or key used by two rows
        // fails here and the message prints the repeated value.
        EXPECT_TRUE(controls.insert(button.control).second) << "control " << button.control;
        EXPECT_TRUE(keys.insert(button.key).second) << "key " << button.key;
        EXPECT_FALSE(RecordOfCode(button.key).IsEmpty()) << "position " << position << " key is not catalogued";
        // A button control must be neither a G-key control (GKeyIndexOfControl gives -1) nor the
        // Fn control.
        EXPECT_EQ(GKeyIndexOfControl(button.control), -1);
        EXPECT_NE(button.control, kFnButtonControl);
    }
    // One past the last position gives null.
    EXPECT_EQ(KeyButtonAtPosition(kKeyButtonCount), nullptr);
    EXPECT_EQ(KeyButtonTable()[104].control, 1199) << "K45 is the last button";
}

TEST(KeyButtons, ButtonsAreTheSelectableKeysWithoutBreakAndPointer)
{
    // Every keyboard key of the editor's lists has a button, except Break (it shares the Pause key).
    std::set<KeyId> ids;
    for (const KeyButton& button : KeyButtonTable())
        ids.insert(KeyIdOfCode(button.key));
    std::set<KeyId> expected;
    // The set comparison also fails if any button's key maps to a KeyId outside 0-105, kNoKeyId
    // included, or if two buttons map to the same id.
    for (KeyId id = 0; id <= 105; ++id) {
        if (id != 66)
            expected.insert(id);
    }
    EXPECT_EQ(ids, expected);
}

TEST(KeyButtons, ColourSlotsAreDistinctExceptTheSharedOnes)
{
    std::map<unsigned, unsigned> controlOfSlot;
    for (const KeyButton& button : KeyButtonTable()) {
        // Control 1087 is left out of the distinctness check because its slot is the out-of-table
        // marker and not a real slot.
        if (button.control == 1087) {
            EXPECT_EQ(button.colourSlot, kOutsideColourTable) << "Right Win lies outside the colour table";
            continue;
        }
        EXPECT_LE(button.colourSlot, 126) << "control " << button.control;
        EXPECT_NE(button.colourSlot, kFnColourSlot) << "control " << button.control;
        // emplace keeps the first control for a slot and reports added == false for a second one,
        // so the message can name both controls.
        const auto [where, added] = controlOfSlot.emplace(button.colourSlot, button.control);
        EXPECT_TRUE(added) << "controls " << where->second << " and " << button.control << " share slot "
                           << unsigned(button.colourSlot);
    }
    // Every button slot was distinct above, and G-keys are not in the table, so finding control
    // 1102 here means no other button holds kGKeyColourSlot.
    EXPECT_EQ(controlOfSlot.at(kGKeyColourSlot), 1102u) << "the G-keys share their slot with the Right key only";
}

TEST(KeyButtons, ColourSlotOfButton)
{
    struct Case {
        unsigned control;
        unsigned slot;
        const char* why;
    };
    // Controls with no button give 0, the same value as Esc's real slot. The G-key and Fn controls
    // are not buttons but still get a slot: 125 and 85.
    const Case cases[] = {
        {1058, 11, "A, first row"},
        {1199, 12, "K45, last row"},
        {1022, 0, "Esc has slot 0"},
        {1087, 255, "Right Win"},
        {1102, 125, "Right"},
        {1000, 125, "G1"},
        {1143, 125, "G9"},
        {1174, 85, "Fn"},
        {1005, 0, "no such button"},
        {0, 0, "no control"},
        {0xFFFFFFFFu, 0, "largest value"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColourSlotOfButton(c.control), c.slot) << c.control << ": " << c.why;
}

TEST(KeyButtons, Lookups)
{
    // ASSERT ends the test before the dereferences below if the lookup returns null.
    ASSERT_NE(KeyButtonOfControl(1081), nullptr);
    EXPECT_EQ(KeyButtonOfControl(1081)->key, 0x036);
    EXPECT_EQ(KeyButtonOfControl(1081)->position, 82);
    EXPECT_EQ(KeyButtonOfControl(1000), nullptr) << "G-keys are not key buttons";
    EXPECT_EQ(KeyButtonOfControl(kFnButtonControl), nullptr);

    ASSERT_NE(KeyButtonOfCode(0x145), nullptr);
    EXPECT_EQ(KeyButtonOfCode(0x145)->control, 1104) << "Num Lock";
    ASSERT_NE(KeyButtonOfCode(0x045), nullptr);
    EXPECT_EQ(KeyButtonOfCode(0x045)->control, 1093) << "Pause";
    // The lookup by code is exact and not by KeyId. The second Right Shift record, at code 0x136,
    // shares the button's KeyId but not its code, so it finds nothing.
    EXPECT_EQ(KeyButtonOfCode(0x136), nullptr) << "the button carries the first Right Shift code";
    EXPECT_EQ(KeyButtonOfCode(0x146), nullptr) << "Break has no button";
    EXPECT_EQ(KeyButtonOfCode(0), nullptr);
}

} // namespace
} // namespace keyvane::model
