/*
 * Checks the caption a remapped key receives: a marked flag and a tooltip. The tooltip is the
 * key's name, then a reassigned phrase, then for each target kind a phrase with the target's name
 * in brackets. The case table runs every assignment kind through CaptionOf, using fake texts and a
 * two-macro library. It includes targets the lookups cannot find, which leave empty brackets.
 */
#include "macros/AssignmentCaption.h"

#include "MacroFakes.h"

#include <gtest/gtest.h>

#include <vector>

namespace keyvane::macros {
namespace {

using testing::TableTexts;

TEST(AssignmentCaptionTest, MarksEveryRemappedKeyAndSaysWhatItDoes)
{
    TableTexts texts;
    // Texts are looked up by key, and the prompt phrases supply the fixed parts from which the
    // tooltip is assembled.
    texts.texts = {{"IDS_KEYBOARD_A", "A"},
                   {"IDS_KEYBOARD_B", "B"},
                   {"MEDIA_PALY_PAUSE_2", "Play/Pause"},
                   {"FUNC_KEY_DESC3", "Lock Windows key"},
                   {"KEY_PROMPT_SET", " – reassigned"},
                   {"KEY_PROMPT_SINGLE", " to key ("},
                   {"KEY_PROMPT_MACRO", " to macro ("},
                   {"KEY_PROMPT_MEDIA", " to media key ("},
                   {"KEY_PROMPT_FUNCTION", " to keyboard function ("}};
    // The ids 3 and 7 differ from the positions 0 and 1, so a lookup by position would produce the
    // wrong name.
    std::vector<model::MacroRecord> library(2);
    library[0].id = 3;
    library[0].SetName(u"Build");
    library[1].id = 7;
    library[1].SetName(u"Greeting");

    struct Case {
        const char* why;
        model::KeyAssignment record;
        bool marked;
        std::string toolTip;
    };
    const Case cases[] = {
        {"its own function: unmarked, only the name", {model::kKindDefault, 0, 0, 0, 0}, false, "A"},
        {"another key", {model::kKindSingleKey, 0, 0x030, 0, 0}, true, "A – reassigned to key (B)"},
        {"the macro is found by its id, not its position",
         {model::kKindPlayMacro, 1, 7, 0, 0},
         true,
         "A – reassigned to macro (Greeting)"},
        {"a macro the library no longer has", {model::kKindPlayMacro, 1, 9, 0, 0}, true, "A – reassigned to macro ()"},
        {"a multimedia entry", {model::kKindMultimedia, 0, 1, 0, 0}, true, "A – reassigned to media key (Play/Pause)"},
        {"a multimedia entry beyond the list (from a file)",
         {model::kKindMultimedia, 0, 40, 0, 0},
         true,
         "A – reassigned to media key ()"},
        {"a keyboard function",
         {model::kKindKeyboardFunction, 0, 2, 0, 0},
         true,
         "A – reassigned to keyboard function (Lock Windows key)"},
        {"a function number beyond the firmware's",
         {model::kKindKeyboardFunction, 0, 11, 0, 0},
         true,
         "A – reassigned to keyboard function ()"},
        {"disabled: marked, nothing more to say", {model::kKindDisabled, 0, 0, 0, 0}, true, "A – reassigned"},
    };
    // SCOPED_TRACE labels any failure with the case's reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const AssignmentCaption caption = CaptionOf("A", c.record, library, texts);
        EXPECT_EQ(caption.marked, c.marked);
        EXPECT_EQ(caption.toolTip, c.toolTip);
    }
    // G-key names are built from their number, and scan code 0x01E resolves to the text for A.
    EXPECT_EQ(GKeyButtonName(9), "G9");
    EXPECT_EQ(KeyButtonName(0x01E, texts), "A");
}

} // namespace
} // namespace keyvane::macros
