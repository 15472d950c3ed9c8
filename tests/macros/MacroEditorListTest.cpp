/*
 * Tests MacroEditorList, an editing copy of a WorkingConfig's macro library together with the rows
 * of the current macro. LoadEditorList copies the library. Adding, deleting, renaming and step
 * edits change only that copy, and the current rows are stored back whenever another macro is
 * selected or StoreCurrentMacro is called. CommitMacroLibrary writes the copy into the config and
 * repairs the key assignments that play macros. Prompts are scripted so confirmations can be
 * answered and messages inspected, and an injected sleep function records pauses instead of
 * waiting.
 */
#include "macros/MacroEditorList.h"

#include "MacroFakes.h"
#include "model/KeyAssignment.h"
#include "model/WorkingConfig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace keyvane::macros {

using model::MacroAction;
using model::MacroRecord;
using model::kStepPress;
using model::kStepRelease;
namespace {

using model::KeyAssignment;
using testing::ScriptedPrompts;
using testing::TableTexts;

// Row i gets delay 10*i, key 0x10+i and state i%2, so tests can tell rows apart by key and check
// that each delay travels with its row.
MacroRecord LibraryMacro(std::u16string_view name, std::uint16_t id, std::size_t steps = 0)
{
    MacroRecord macro;
    macro.SetName(name);
    macro.id = id;
    macro.loopCount = 1;
    macro.actionCount = static_cast<std::uint16_t>(steps);
    for (std::size_t i = 0; i < steps; ++i)
        macro.actions[i] = {static_cast<std::uint32_t>(10 * i), static_cast<std::uint16_t>(0x10 + i),
                            static_cast<std::uint16_t>(i % 2)};
    return macro;
}

class MacroEditorListTest : public ::testing::Test {
protected:
    // Starts from an empty configuration; the list is given a lambda instead of a real sleep, and
    // the lambda records each requested pause.
    MacroEditorListTest()
    {
        config.InstallEmptyConfig();
        list = std::make_unique<MacroEditorList>(config, texts, prompts,
                                                 [this](std::chrono::milliseconds pause) { sleeps.push_back(pause); });
    }

    // Replaces the config's library and reloads the list from it, which also leaves no macro
    // current.
    void UseLibrary(std::vector<MacroRecord> library)
    {
        config.InstallMacros(std::move(library));
        list->LoadEditorList();
    }

    std::vector<std::u16string> Names() const
    {
        std::vector<std::u16string> names;
        for (std::size_t i = 0; i < list->MacroCount(); ++i)
            names.push_back(list->MacroAt(i).Name());
        return names;
    }

    // Only the kind and value vary; the other fields of the assignment are zero.
    void Assign(int profile, int slot, std::uint16_t kind, std::uint32_t value)
    {
        config.SetAssignment(profile, slot, KeyAssignment{kind, 0, value, 0, 0});
    }

    model::WorkingConfig config;
    TableTexts texts;
    ScriptedPrompts prompts;
    std::vector<std::chrono::milliseconds> sleeps;
    std::unique_ptr<MacroEditorList> list;
};

// Loading clears the fresh flags and leaves no macro current and no rows. FindMacro works by id:
// id 2 is at index 1, and id 3 is not found.
TEST_F(MacroEditorListTest, LoadCopiesTheLibraryWithoutFreshFlags)
{
    std::vector<MacroRecord> library{LibraryMacro(u"one", 5, 3), LibraryMacro(u"two", 2)};
    library[0].fresh = 1;
    UseLibrary(std::move(library));
    EXPECT_EQ(list->MacroCount(), 2u);
    EXPECT_EQ(list->CurrentMacro(), -1);
    EXPECT_EQ(list->MacroAt(0).fresh, 0);
    EXPECT_EQ(list->MacroAt(0).id, 5);
    EXPECT_EQ(list->StepCount(), 0u);
    EXPECT_FALSE(list->IsChanged());
    EXPECT_EQ(list->FindMacro(2), 1);
    EXPECT_EQ(list->FindMacro(3), -1);
}

// Adding a macro first stores the current macro's rows, then appends a fresh macro with the next
// default name and free id, selects it with empty rows and sets its loop count to 1.
TEST_F(MacroEditorListTest, AddMacroNamesNumbersAndSelectsTheNewMacro)
{
    list->LoadEditorList();
    ASSERT_TRUE(list->AddMacro());
    list->InsertStep(0, MacroAction{10, 0x1E, kStepPress});
    ASSERT_TRUE(list->AddMacro());
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Macro1", u"Macro2"}));
    EXPECT_EQ(list->MacroAt(0).actionCount, 1) << "the previous macro's rows are stored";
    EXPECT_EQ(list->StepCount(), 0u);
    EXPECT_EQ(list->MacroAt(0).id, 1);
    EXPECT_EQ(list->MacroAt(1).id, 2);
    EXPECT_EQ(list->MacroAt(1).loopCount, 1);
    EXPECT_EQ(list->MacroAt(1).fresh, 1);
    EXPECT_EQ(list->CurrentMacro(), 1);
    EXPECT_EQ(list->LoopCountText(), "1");
    EXPECT_TRUE(list->IsChanged());
    // No existing names clash, so no pause is requested.
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(MacroEditorListTest, TheHundredthMacroIsTheLast)
{
    std::vector<MacroRecord> library;
    for (std::uint16_t id = 1; id <= 100; ++id)
        library.push_back(LibraryMacro(u"m", id));
    UseLibrary(std::move(library));
    // At 100 macros AddMacro refuses, shows MACRO_ERR_MAX with the argument 100, and leaves the
    // changed flag clear.
    EXPECT_FALSE(list->AddMacro());
    EXPECT_EQ(list->MacroCount(), 100u);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0], (ScriptedPrompts::Message{"show", "MACRO_ERR_MAX", {"100"}}));
    EXPECT_FALSE(list->IsChanged());
}

TEST_F(MacroEditorListTest, ANewMacroTakesTheLowestFreeId)
{
    UseLibrary({LibraryMacro(u"a", 1), LibraryMacro(u"b", 2), LibraryMacro(u"c", 3), LibraryMacro(u"d", 4)});
    list->SelectMacro(2);
    // Deleting id 3 from ids 1-4 frees it, so the new macro, appended at index 3, takes id 3.
    ASSERT_TRUE(list->DeleteMacro());
    ASSERT_TRUE(list->AddMacro());
    EXPECT_EQ(list->MacroAt(3).id, 3);
    // Ids from a file outside 1-100 neither collide nor break the search.
    UseLibrary({LibraryMacro(u"a", 0), LibraryMacro(u"b", 0xFFFF), LibraryMacro(u"c", 1)});
    ASSERT_TRUE(list->AddMacro());
    // Ids 0 and 0xFFFF are not counted, and only id 1 is taken, so the new macro gets 2.
    EXPECT_EQ(list->MacroAt(3).id, 2);
}

TEST_F(MacroEditorListTest, DefaultNamesSkipPrefixesOfExistingNames)
{
    struct Case {
        const char* why;
        std::vector<std::u16string> existing;
        std::u16string expected;
        std::size_t pauses;
    };
    // A candidate MacroN is refused when any existing name starts with it, compared without case,
    // and each refusal costs one 16 ms pause. For example, Macro10 starts with Macro1, so Macro2
    // is chosen after one pause.
    const Case cases[] = {
        {"P10 refuses P1", {u"Macro10"}, u"Macro2", 1},
        {"comparison ignores case", {u"MACRO1"}, u"Macro2", 1},
        {"several refusals", {u"macro1", u"Macro2x", u"Macro3"}, u"Macro4", 3},
        {"a name that only contains the candidate does not refuse it", {u"xMacro1"}, u"Macro1", 0},
    };
    for (const Case& c : cases) {
        std::vector<MacroRecord> library;
        std::uint16_t id = 1;
        for (const auto& name : c.existing)
            library.push_back(LibraryMacro(name, id++));
        UseLibrary(std::move(library));
        sleeps.clear();
        ASSERT_TRUE(list->AddMacro()) << c.why;
        EXPECT_EQ(list->MacroAt(list->MacroCount() - 1).Name(), c.expected) << c.why;
        EXPECT_EQ(sleeps.size(), c.pauses) << c.why;
        for (auto pause : sleeps)
            EXPECT_EQ(pause, std::chrono::milliseconds(16)) << c.why;
    }
}

TEST_F(MacroEditorListTest, TheNameCounterRestartsWhenTheListIsEmpty)
{
    list->LoadEditorList();
    list->AddMacro();
    list->AddMacro();
    list->DeleteMacro();
    // Deleting both macros empties the list, so the next name starts again at Macro1 rather than
    // Macro3.
    list->DeleteMacro();
    ASSERT_EQ(list->MacroCount(), 0u);
    list->AddMacro();
    EXPECT_EQ(Names(), std::vector<std::u16string>{u"Macro1"});
}

TEST_F(MacroEditorListTest, Rename)
{
    list->LoadEditorList();
    // With an empty list the typed text creates the first macro.
    list->RenameMacro(u"Fire");
    EXPECT_EQ(Names(), std::vector<std::u16string>{u"Fire"});
    EXPECT_EQ(list->CurrentMacro(), 0);
    EXPECT_EQ(list->MacroAt(0).id, 1);
    EXPECT_EQ(list->MacroAt(0).fresh, 1);
    // Renaming the current macro keeps its id and position.
    list->RenameMacro(u"Fire!");
    EXPECT_EQ(Names(), std::vector<std::u16string>{u"Fire!"});
    // An emptied box gives a default name.
    list->RenameMacro(u"");
    EXPECT_EQ(Names(), std::vector<std::u16string>{u"Macro1"});

    // Macros but none current: the edit changes nothing.
    UseLibrary({LibraryMacro(u"a", 1)});
    list->RenameMacro(u"b");
    EXPECT_EQ(Names(), std::vector<std::u16string>{u"a"});
    EXPECT_FALSE(list->IsChanged());
}

TEST_F(MacroEditorListTest, DeletingAMacroInUseAsks)
{
    struct Case {
        const char* why;
        int profile; // -1: no record uses the macro
        int slot;
        bool answer;
        bool asked;
        bool deleted;
    };
    // Macro id 2 is deleted. The question is asked only when a PlayMacro record anywhere holds
    // that id, whether in any profile, the fourth block or a G-key slot. Answering No keeps it
    // selected, while Yes or no question removes it and selects index 0.
    const Case cases[] = {
        {"unused", -1, 0, false, false, true},
        {"used, answer No", 0, 30, false, true, false},
        {"used, answer Yes", 0, 30, true, true, true},
        {"used only by another profile", 2, 48, false, true, false},
        {"used only in the fourth block", 3, 10, false, true, false},
        {"used by the first G-key slot", 0, 256, false, true, false},
    };
    for (const Case& c : cases) {
        config.InstallEmptyConfig();
        if (c.profile >= 0)
            Assign(c.profile, c.slot, model::kKindPlayMacro, 2);
        Assign(1, 1, model::kKindSingleKey, 2); // same value, other kind
        UseLibrary({LibraryMacro(u"a", 1), LibraryMacro(u"b", 2)});
        prompts.messages.clear();
        // One scripted answer per case, used only if the confirmation is actually asked.
        prompts.answers = {c.answer};
        list->SelectMacro(1);
        EXPECT_EQ(list->DeleteMacro(), c.deleted) << c.why;
        EXPECT_EQ(!prompts.messages.empty(), c.asked) << c.why;
        if (c.asked) {
            EXPECT_EQ(prompts.messages[0].key, "MACRO_DELETE_CONFIRM_OF_KEYS") << c.why;
        }
        EXPECT_EQ(list->MacroCount(), c.deleted ? 1u : 2u) << c.why;
        EXPECT_EQ(list->CurrentMacro(), c.deleted ? 0 : 1) << c.why;
    }
}

TEST_F(MacroEditorListTest, AFreshMacroIsDeletedWithoutAsking)
{
    Assign(0, 30, model::kKindPlayMacro, 1);
    list->LoadEditorList();
    list->AddMacro(); // id 1, which the record points at
    // A fresh macro counts as unused even though a record points at its id, so it is deleted
    // without a prompt and no macro is left current.
    EXPECT_FALSE(list->MacroInUse(list->MacroAt(0)));
    EXPECT_TRUE(list->DeleteMacro());
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(list->CurrentMacro(), -1);
}

TEST_F(MacroEditorListTest, DeletingTheFirstMacroSelectsTheNewFirst)
{
    UseLibrary({LibraryMacro(u"a", 1, 2), LibraryMacro(u"b", 2, 5)});
    list->SelectMacro(0);
    // Deleting index 0 selects the new first macro and loads its five rows.
    ASSERT_TRUE(list->DeleteMacro());
    EXPECT_EQ(list->CurrentMacro(), 0);
    EXPECT_EQ(list->MacroAt(0).Name(), u"b");
    EXPECT_EQ(list->StepCount(), 5u);
    EXPECT_FALSE(list->DeleteStep()) << "no row is selected after a switch";
}

TEST_F(MacroEditorListTest, SelectMacroStoresTheEditsOfTheCurrentOne)
{
    UseLibrary({LibraryMacro(u"a", 1, 2), LibraryMacro(u"b", 2, 1)});
    list->SelectMacro(0);
    EXPECT_EQ(list->StepCount(), 2u);
    list->InsertStep(2, MacroAction{30, 0x1E, kStepPress});
    list->EditLoopCount("7");
    // Switching macros stores the edited rows and loop count into the editor's copy, and the loop
    // box then shows the newly selected macro's value.
    list->SelectMacro(1);
    EXPECT_EQ(list->StepCount(), 1u);
    EXPECT_EQ(list->MacroAt(0).actionCount, 3);
    EXPECT_EQ(list->MacroAt(0).actions[2], (MacroAction{30, 0x1E, kStepPress}));
    EXPECT_EQ(list->MacroAt(0).loopCount, 7);
    EXPECT_EQ(list->LoopCountText(), "1");
    list->SelectMacro(0);
    EXPECT_EQ(list->LoopCountText(), "7");
    EXPECT_EQ(list->StepCount(), 3u);
    // Nothing reaches the library before Apply.
    std::lock_guard lock(config.ModelLock());
    EXPECT_EQ(config.Macros()[0].actionCount, 2);
}

TEST_F(MacroEditorListTest, StepsAddedToTheListAreSound)
{
    UseLibrary({LibraryMacro(u"a", 1)});
    EXPECT_FALSE(list->InsertStep(0, MacroAction{0, 0x1E, 0})) << "no current macro";
    list->SelectMacro(0);
    // The state 7 is stored as a press.
    ASSERT_TRUE(list->InsertStep(0, MacroAction{10, 0x1E, 7}));
    EXPECT_EQ(list->Steps()[0].state, kStepPress);
    // The loop starts at 1 because one row already exists, so it fills the list to exactly 4000
    // rows.
    for (int i = 1; i < 4000; ++i)
        ASSERT_TRUE(list->InsertStep(list->StepCount(), MacroAction{0, 0x1F, 1}));
    EXPECT_FALSE(list->InsertStep(0, MacroAction{0, 0x20, 0})) << "the 4001st step is dropped";
    EXPECT_EQ(list->StepCount(), 4000u);
    EXPECT_TRUE(prompts.messages.empty());
    list->StoreCurrentMacro();
    EXPECT_EQ(list->MacroAt(0).actionCount, 4000);
}

TEST_F(MacroEditorListTest, StepStatesAboveOneLoadAsPresses)
{
    std::vector<MacroRecord> library{LibraryMacro(u"a", 1, 2)};
    // Loading also turns the out-of-range state 9 into a press.
    library[0].actions[1].state = 9;
    UseLibrary(std::move(library));
    list->SelectMacro(0);
    EXPECT_EQ(list->Steps()[1].state, kStepPress);
}

TEST_F(MacroEditorListTest, MoveStepIsClamped)
{
    struct Case {
        const char* why;
        int selected;
        MacroEditorList::StepMove move;
        bool moved;
        std::vector<std::uint16_t> keys; // key order afterwards
        int selectedAfter;
    };
    using M = MacroEditorList::StepMove;
    // A move keeps the selection on the moved row. It reports false when the row cannot go further
    // or nothing is selected, and only a real move sets the changed flag.
    const Case cases[] = {
        {"up from the top", 0, M::Up, false, {0x10, 0x11, 0x12, 0x13}, 0},
        {"top from the top", 0, M::Top, false, {0x10, 0x11, 0x12, 0x13}, 0},
        {"down from the bottom", 3, M::Down, false, {0x10, 0x11, 0x12, 0x13}, 3},
        {"bottom from the bottom", 3, M::Bottom, false, {0x10, 0x11, 0x12, 0x13}, 3},
        {"up one", 2, M::Up, true, {0x10, 0x12, 0x11, 0x13}, 1},
        {"down one", 1, M::Down, true, {0x10, 0x12, 0x11, 0x13}, 2},
        {"to the top", 2, M::Top, true, {0x12, 0x10, 0x11, 0x13}, 0},
        {"to the bottom", 1, M::Bottom, true, {0x10, 0x12, 0x13, 0x11}, 3},
        {"nothing selected", -1, M::Top, false, {0x10, 0x11, 0x12, 0x13}, -1},
    };
    for (const Case& c : cases) {
        UseLibrary({LibraryMacro(u"a", 1, 4)});
        list->SelectMacro(0);
        list->SelectStep(c.selected);
        EXPECT_EQ(list->MoveStep(c.move), c.moved) << c.why;
        std::vector<std::uint16_t> keys;
        for (const MacroAction& step : list->Steps()) {
            keys.push_back(step.key);
            // LibraryMacro rows have delay 10*(key-0x10), so this checks that each delay moved
            // together with its key.
            EXPECT_EQ(step.delay, 10u * (step.key - 0x10)) << c.why << ": the delay moves with its step";
        }
        EXPECT_EQ(keys, c.keys) << c.why;
        EXPECT_EQ(list->SelectedStep(), c.selectedAfter) << c.why;
        EXPECT_EQ(list->IsChanged(), c.moved) << c.why;
    }
}

TEST_F(MacroEditorListTest, EditStepDelayLimitsAndRounds)
{
    struct Case {
        std::string typed;
        std::uint32_t stored;
        bool message;
    };
    // Delays are rounded down to a multiple of 10 (125 becomes 120, 9 becomes 0) and capped at
    // 40000. The cap is checked on the typed value, so 40005 warns even though it rounds to 40000,
    // text beyond the integer range also warns, and an empty box stores 0.
    const Case cases[] = {
        {"125", 120, false},     {"120", 120, false},
        {"9", 0, false},         {"0", 0, false},
        {"40000", 40000, false}, {"40005", 40000, true},
        {"40010", 40000, true},  {"99999999999999999999999", 40000, true},
        {"", 0, false},
    };
    UseLibrary({LibraryMacro(u"a", 1, 2)});
    list->SelectMacro(0);
    for (const Case& c : cases) {
        prompts.messages.clear();
        EXPECT_EQ(list->EditStepDelay(1, c.typed), c.stored) << c.typed;
        EXPECT_EQ(list->Steps()[1].delay, c.stored) << c.typed;
        if (c.message) {
            ASSERT_EQ(prompts.messages.size(), 1u) << c.typed;
            EXPECT_EQ(prompts.messages[0], (ScriptedPrompts::Message{"show", "MACRO_ACTION_ERR_DELAY_MAX", {"40000"}}));
        } else {
            EXPECT_TRUE(prompts.messages.empty()) << c.typed;
        }
    }
    EXPECT_EQ(list->Steps()[0].delay, 0u) << "other rows keep their delays";
    // With two rows, row 2 does not exist, so nothing is stored and 0 is returned.
    EXPECT_EQ(list->EditStepDelay(2, "50"), 0u) << "no such row";
}

TEST_F(MacroEditorListTest, LoopCountRule)
{
    struct Case {
        std::string typed;
        std::string shown;
        int value;
    };
    // Numbers are clamped to 1-255, and the box text is corrected only when clamping changes the
    // value, so 007 stays as typed. Empty or non-numeric text is kept as typed, and the value
    // falls back to the macro's stored 3.
    const Case cases[] = {
        {"0", "1", 1},
        {"300", "255", 255},
        {"7", "7", 7},
        {"255", "255", 255},
        {"-4", "1", 1},
        {"007", "007", 7},
        {"99999999999999999999", "255", 255},
        {"", "", 3},
        {"x", "x", 3},
    };
    std::vector<MacroRecord> library{LibraryMacro(u"a", 1)};
    library[0].loopCount = 3;
    UseLibrary(std::move(library));
    list->SelectMacro(0);
    for (const Case& c : cases) {
        EXPECT_EQ(list->EditLoopCount(c.typed), c.shown) << c.typed;
        EXPECT_EQ(list->LoopCountValue(), c.value) << c.typed;
    }
    // A box without a number leaves the macro's loop count alone.
    list->StoreCurrentMacro();
    EXPECT_EQ(list->MacroAt(0).loopCount, 3);
    list->EditLoopCount("42");
    list->StoreCurrentMacro();
    EXPECT_EQ(list->MacroAt(0).loopCount, 42);
}

TEST_F(MacroEditorListTest, StepKeyAndStateEdits)
{
    // An edit returns true only when the row exists, the entry is valid and the value differs from
    // the current one. The state accepts only press and release.
    UseLibrary({LibraryMacro(u"a", 1, 1)});
    list->SelectMacro(0);
    ASSERT_TRUE(list->EditStepKey(0, 0)); // KeyId 0 is A
    EXPECT_EQ(list->Steps()[0].key, 0x01E);
    // Cleared so that the unchanged edit that follows is tested on its own.
    list->SetChanged(false);
    EXPECT_FALSE(list->EditStepKey(0, 0)) << "the preselected entry changes nothing";
    EXPECT_FALSE(list->EditStepKey(0, 111)) << "not a selectable key";
    EXPECT_FALSE(list->EditStepKey(3, 1)) << "no such row";
    EXPECT_TRUE(list->EditStepKey(0, 103));
    EXPECT_EQ(list->Steps()[0].key, 0x036) << "Right Shift is found in its first slot";
    EXPECT_TRUE(list->EditStepState(0, kStepRelease));
    EXPECT_EQ(list->Steps()[0].state, kStepRelease);
    EXPECT_FALSE(list->EditStepState(0, kStepRelease));
    EXPECT_FALSE(list->EditStepState(0, 2));
}

TEST_F(MacroEditorListTest, DeleteAndClearSteps)
{
    UseLibrary({LibraryMacro(u"a", 1, 3)});
    list->SelectMacro(0);
    // DeleteStep needs a selected row, and none is selected yet.
    EXPECT_FALSE(list->DeleteStep());
    list->SelectStep(1);
    ASSERT_TRUE(list->DeleteStep());
    ASSERT_EQ(list->StepCount(), 2u);
    EXPECT_EQ(list->Steps()[0].delay, 0u);
    EXPECT_EQ(list->Steps()[1].delay, 20u) << "the other rows keep their delays";

    // Answers are used in order: the first clear is declined and the second accepted. ClearSteps
    // asks nothing when there are no rows.
    prompts.answers = {false, true};
    EXPECT_FALSE(list->ClearSteps());
    EXPECT_EQ(list->StepCount(), 2u);
    EXPECT_TRUE(list->ClearSteps());
    EXPECT_EQ(list->StepCount(), 0u);
    EXPECT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[0].key, "MACRO_ACTION_CLEAR_CONFIRM");
    EXPECT_FALSE(list->ClearSteps()) << "no rows, no question";
    EXPECT_EQ(prompts.messages.size(), 2u);
}

TEST_F(MacroEditorListTest, CommitRepairsPlayMacroRecords)
{
    // Library 1, 2, 3; the editor deletes 3 and adds a new macro, which takes id 3.
    UseLibrary({LibraryMacro(u"a", 1), LibraryMacro(u"b", 2), LibraryMacro(u"c", 3)});
    struct Record {
        int profile;
        int slot;
        std::uint16_t kind;
        std::uint32_t value;
        std::uint16_t kindAfter;
        std::uint32_t valueAfter;
        const char* why;
    };
    const Record records[] = {
        {0, 30, model::kKindPlayMacro, 0, model::kKindPlayMacro, 1, "value 0 takes the first macro"},
        {1, 30, model::kKindPlayMacro, 2, model::kKindPlayMacro, 2, "existing macro"},
        {1, 31, model::kKindPlayMacro, 3, model::kKindDefault, 3, "id reused by a new macro"},
        {2, 32, model::kKindPlayMacro, 77, model::kKindDefault, 77, "no such macro"},
        {3, 33, model::kKindPlayMacro, 3, model::kKindDefault, 3, "the fourth block is repaired too"},
        {1, 34, model::kKindSingleKey, 3, model::kKindSingleKey, 3, "other kinds are left alone"},
    };
    for (const Record& r : records)
        Assign(r.profile, r.slot, r.kind, r.value);
    // Cleared so the test can see whether the repairs set the flag.
    config.MarkUnchanged();

    list->SelectMacro(2);
    prompts.answers = {true};
    ASSERT_TRUE(list->DeleteMacro());
    ASSERT_TRUE(list->AddMacro());
    ASSERT_EQ(list->MacroAt(2).id, 3);
    list->InsertStep(0, MacroAction{50, 0x1E, kStepPress});

    std::vector<model::KeySlot> resetSlots;
    // 1 is the current profile, and the callback receives each of its slots that was reset.
    ASSERT_TRUE(list->CommitMacroLibrary(1, [&](model::KeySlot slot) { resetSlots.push_back(slot); }));

    for (const Record& r : records) {
        const KeyAssignment after = config.AssignmentAt(r.profile, r.slot);
        EXPECT_EQ(after.kind, r.kindAfter) << r.why;
        EXPECT_EQ(after.value, r.valueAfter) << r.why;
    }
    EXPECT_EQ(resetSlots, std::vector<model::KeySlot>{31}) << "only the current profile's captions";
    EXPECT_TRUE(config.IsChanged());

    // Reading the library directly requires holding the model lock.
    std::lock_guard lock(config.ModelLock());
    const auto& library = config.Macros();
    ASSERT_EQ(library.size(), 3u);
    EXPECT_EQ(library[2].Name(), u"Macro1");
    EXPECT_EQ(library[2].fresh, 0);
    EXPECT_EQ(library[2].actionCount, 1) << "the current macro's rows are stored first";
    EXPECT_EQ(list->MacroAt(2).fresh, 0);
}

TEST_F(MacroEditorListTest, CommittingAnEmptyListEmptiesTheLibrary)
{
    UseLibrary({LibraryMacro(u"a", 1)});
    Assign(0, 30, model::kKindPlayMacro, 0);
    Assign(0, 31, model::kKindPlayMacro, 1);
    list->SelectMacro(0);
    prompts.answers = {true};
    ASSERT_TRUE(list->DeleteMacro());
    // With no macros left, a record with value 0 stays as it is, while one pointing at the deleted
    // id is reset to the default kind.
    ASSERT_TRUE(list->CommitMacroLibrary(0));
    EXPECT_EQ(config.MacroCount(), 0u);
    EXPECT_EQ(config.AssignmentAt(0, 30), (KeyAssignment{model::kKindPlayMacro, 0, 0, 0, 0}));
    EXPECT_EQ(config.AssignmentAt(0, 31).kind, model::kKindDefault);
}

TEST_F(MacroEditorListTest, CommitWithoutRepairsLeavesTheChangedFlag)
{
    UseLibrary({LibraryMacro(u"a", 1)});
    Assign(0, 30, model::kKindPlayMacro, 1);
    config.MarkUnchanged();
    // The record still points at a surviving macro, so nothing is repaired and the changed flag
    // stays clear.
    ASSERT_TRUE(list->CommitMacroLibrary(0));
    EXPECT_FALSE(config.IsChanged());
}

} // namespace
} // namespace keyvane::macros
