/*
 * Tests MacroRecorder in five areas: mapping native key codes to catalogue codes, turning typed
 * events into macro steps with fixed or measured delays, deciding which keys are swallowed or
 * passed on, deciding when recording may start, and keeping the record-delay setting per language.
 * The fixture installs an empty configuration, loads a MacroEditorList and adds one macro for the
 * recorder to fill. The recorder reads time only through a lambda returning `now`. Type advances
 * `now` by each event's pause before handing the event over, so the delays in expected steps come
 * straight from the `after` values. Table-driven cases reuse one fixture, so each case clears the
 * steps and resets the selection and changed flag first.
 */
#include "macros/MacroRecorder.h"

#include "MacroFakes.h"
#include "macros/MacroEditorList.h"
#include "model/WorkingConfig.h"
#include "storage/SettingsStore.h"
#include "storage/TempFolder.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <memory>
#include <ostream>
#include <vector>

namespace keyvane::model {
// Found by argument-dependent lookup: failures print steps readably.
static void PrintTo(const MacroAction& step, std::ostream* out)
{
    *out << "{key " << std::hex << step.key << std::dec << (step.state == kStepPress ? " down " : " up ") << step.delay
         << " ms}";
}
} // namespace keyvane::model

namespace keyvane::macros {

using model::kStepRelease;

using model::MacroAction;
using model::kMaxMacroActions;
using model::kStepPress;


namespace {

using testing::ScriptedPrompts;
using testing::TableTexts;
using Action = MacroRecorder::KeyAction;

// Native key messages carry the Linux input code plus 8, so tests can name keys by their Linux
// constants; KEY_A, 30, is sent as 38.
constexpr unsigned native(unsigned linuxKey)
{
    return linuxKey + 8;
}

// Catalogue codes as CodeOfKeyMessage returns them; recorded steps are compared against these
// values.
constexpr model::KeyCode kA = 0x01E;
constexpr model::KeyCode kB = 0x030;
constexpr model::KeyCode kX = 0x02D;
constexpr model::KeyCode kPrintScreen = 0x137;

// MacroAction is built in field order delay, key, state.
MacroAction Press(model::KeyCode key, std::uint32_t delay)
{
    return {delay, key, kStepPress};
}
MacroAction Release(model::KeyCode key, std::uint32_t delay)
{
    return {delay, key, kStepRelease};
}

// A key event after `after` ms.
struct Event {
    // Milliseconds added to the fake clock before this event reaches the recorder.
    std::uint64_t after;
    unsigned linuxKey;
    bool release;
    // True for key-repeat events of a held key; these add no steps.
    bool autoRepeat = false;
};

class MacroRecorderTest : public ::testing::Test {
protected:
    // The configuration must be installed before the list is built on it. LoadEditorList and
    // AddMacro then give the list a current macro to record into. The delay callback does nothing,
    // so no test waits.
    MacroRecorderTest()
    {
        config.InstallEmptyConfig();
        list = std::make_unique<MacroEditorList>(config, texts, prompts, [](std::chrono::milliseconds) {});
        list->LoadEditorList();
        list->AddMacro();
    }

    // The clock is advanced before HandleKey, so the recorder's reading at each key already
    // includes that event's pause. Results are returned in event order.
    std::vector<Action> Type(const std::vector<Event>& events)
    {
        std::vector<Action> actions;
        for (const Event& e : events) {
            now += e.after;
            actions.push_back(recorder.HandleKey(native(e.linuxKey), e.release, e.autoRepeat));
        }
        return actions;
    }

    // Copies the current macro's steps so they can be compared with a vector of expected steps.
    std::vector<MacroAction> Steps() const { return {list->Steps().begin(), list->Steps().end()}; }

    model::WorkingConfig config;
    TableTexts texts;
    ScriptedPrompts prompts;
    std::unique_ptr<MacroEditorList> list;
    // Expected delays are built from the pauses in `after`, not from this starting value.
    std::uint64_t now = 1000;
    // The lambda reads `now` at each call, so Type controls the recorder's clock.
    MacroRecorder recorder{[this] { return now; }};
};

TEST(CodeOfKeyMessage, NativeScanCodesAndTheReplacedKeys)
{
    struct Case {
        unsigned nativeCode;
        model::KeyCode code;
        const char* why;
    };
    // Break and Pause both give the Pause code, and SysRq gives Print Screen. A native code the
    // catalogue lacks, or one below 8, gives 0.
    const Case cases[] = {
        {native(KEY_A), kA, "plain key"},
        {native(KEY_KPENTER), 0x11C, "extended key"},
        {native(KEY_LEFTMETA), kLeftSuperKey, "left Super"},
        {native(KEY_BREAK), 0x045, "Ctrl+Break is recorded as Pause"},
        {native(KEY_PAUSE), 0x045, "Pause"},
        {native(KEY_SYSRQ), kPrintScreen, "Print Screen, also with Alt held"},
        {native(KEY_RIGHTSHIFT), 0x036, "right Shift"},
        {native(KEY_MACRO1), 0, "key the catalogue does not know"},
        {7, 0, "below the native offset"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeOfKeyMessage(c.nativeCode), c.code) << c.why;
    }
}

// Example with delays on: A down after 700, A up after 80, B down after 300, B up after 90. Each
// step takes the pause before the next event, giving Press(A,80), Release(A,300), Press(B,90). The
// last step gets 0, and the 700 ms before the first key is dropped. With delays off, every step
// but the last gets 50.
TEST_F(MacroRecorderTest, DelayRules)
{
    struct Case {
        const char* why;
        int recordDelay;
        std::vector<MacroAction> before; // rows of the macro when recording starts
        int selected;                    // selected row then
        std::vector<Event> typed;
        std::vector<MacroAction> after;
        int selectedAfter; // the row recorded last
    };
    // In the middle-row case, row 0 Press(X,7) is selected. Row 0 takes the 100 ms until the first
    // key. The new steps go in after it, and the last new step inherits row 0's old 7 ms.
    const Case cases[] = {
        {"off: fixed 50 ms, last row 0, whatever the pauses",
         0,
         {},
         -1,
         {{700, KEY_A, false}, {80, KEY_A, true}, {300, KEY_B, false}, {90, KEY_B, true}},
         {Press(kA, 50), Release(kA, 50), Press(kB, 50), Release(kB, 0)},
         3},
        {"on: measured pauses; the time before the first key of an empty macro is dropped",
         1,
         {},
         -1,
         {{700, KEY_A, false}, {80, KEY_A, true}, {300, KEY_B, false}, {90, KEY_B, true}},
         {Press(kA, 80), Release(kA, 300), Press(kB, 90), Release(kB, 0)},
         3},
        {"on: a pause over 40 s is recorded as 40 000",
         1,
         {},
         -1,
         {{10, KEY_A, false}, {50000, KEY_A, true}},
         {Press(kA, 40000), Release(kA, 0)},
         1},
        {"on: appended after the selected last row, which gets the time since the start",
         1,
         {Press(kX, 7), Release(kX, 0)},
         1,
         {{1234, KEY_A, false}},
         {Press(kX, 7), Release(kX, 1234), Press(kA, 0)},
         2},
        {"on: inserted after a selected middle row, which hands its delay on",
         1,
         {Press(kX, 7), Release(kX, 9)},
         0,
         {{100, KEY_A, false}, {20, KEY_A, true}},
         {Press(kX, 100), Press(kA, 20), Release(kA, 7), Release(kX, 9)},
         2},
        {"on: without a selection steps go to the end",
         1,
         {Press(kX, 7), Release(kX, 0)},
         -1,
         {{30, KEY_A, false}},
         {Press(kX, 7), Release(kX, 30), Press(kA, 0)},
         2},
        {"off: Print Screen reporting only its release gets a press of its own",
         0,
         {},
         -1,
         {{500, KEY_SYSRQ, true}},
         {Press(kPrintScreen, 50), Release(kPrintScreen, 0)},
         1},
        {"on: the added press follows 2 ms after the previous step",
         1,
         {},
         -1,
         {{10, KEY_A, false}, {30, KEY_A, true}, {500, KEY_SYSRQ, true}},
         {Press(kA, 30), Release(kA, 2), Press(kPrintScreen, 500), Release(kPrintScreen, 0)},
         3},
        {"on: Print Screen reporting both edges is recorded once each",
         1,
         {},
         -1,
         {{10, KEY_SYSRQ, false}, {40, KEY_SYSRQ, true}},
         {Press(kPrintScreen, 40), Release(kPrintScreen, 0)},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Clearing a macro asks for confirmation, and the default yes lets ClearSteps go ahead in
        // every case.
        prompts.defaultAnswer = true; // the clear confirmation
        list->ClearSteps();
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            list->InsertStep(i, c.before[i]);
        }
        list->SelectStep(c.selected);
        // The flag is cleared here so that the later IsChanged check shows recording itself marked
        // the list changed.
        list->SetChanged(false);
        recorder.SetRecordDelay(c.recordDelay);
        // ToggleRecording returns true when it starts a recording.
        ASSERT_TRUE(recorder.ToggleRecording(*list));
        const std::vector<Action> actions = Type(c.typed);
        recorder.Stop();
        EXPECT_EQ(Steps(), c.after);
        EXPECT_EQ(list->SelectedStep(), c.selectedAfter) << "the row recorded last is selected";
        EXPECT_TRUE(list->IsChanged());
        // Every key typed in these cases is recorded, so each one is swallowed rather than passed
        // to other programs.
        EXPECT_EQ(actions, std::vector<Action>(c.typed.size(), Action::Swallow));
    }
}

// Repeated events of a held key, whether flagged down or up, are swallowed but add no steps. Left
// and right Super are tracked apart, so pressing one while the other is down is a new press.
TEST_F(MacroRecorderTest, RepeatsAndKeysThatAreNotRecorded)
{
    struct Case {
        const char* why;
        std::vector<Event> typed;
        std::vector<Action> actions;
        std::vector<MacroAction> steps;
    };
    const Case cases[] = {
        {"a held key records one press and one release",
         {{0, KEY_A, false},
          {30, KEY_A, false, true},
          {30, KEY_A, true, true},
          {30, KEY_A, false, true},
          {30, KEY_A, true}},
         {Action::Swallow, Action::Swallow, Action::Swallow, Action::Swallow, Action::Swallow},
         {Press(kA, 50), Release(kA, 0)}},
        {"a second Super press without a release between is not recorded",
         {{0, KEY_LEFTMETA, false}, {30, KEY_LEFTMETA, false}, {30, KEY_LEFTMETA, true}},
         {Action::Swallow, Action::Swallow, Action::Swallow},
         {Press(kLeftSuperKey, 50), Release(kLeftSuperKey, 0)}},
        {"the other Super key is a new press",
         {{0, KEY_LEFTMETA, false}, {30, KEY_RIGHTMETA, false}, {30, KEY_RIGHTMETA, true}, {0, KEY_LEFTMETA, true}},
         {Action::Swallow, Action::Swallow, Action::Swallow, Action::Swallow},
         {Press(kLeftSuperKey, 50), Press(kRightSuperKey, 50), Release(kRightSuperKey, 50), Release(kLeftSuperKey, 0)}},
        {"multimedia keys keep working and are not recorded",
         {{0, KEY_MUTE, false}, {30, KEY_MUTE, true}, {0, KEY_VOLUMEUP, false}},
         {Action::Pass, Action::Pass, Action::Pass},
         {}},
        {"unknown keys pass on", {{0, KEY_MACRO1, false}}, {Action::Pass}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Clearing steps asks for confirmation; the default yes is needed again because each case
        // starts from a cleared macro.
        prompts.defaultAnswer = true;
        list->ClearSteps();
        ASSERT_TRUE(recorder.ToggleRecording(*list));
        EXPECT_EQ(Type(c.typed), c.actions);
        // A second toggle stops the recording and reports false.
        EXPECT_FALSE(recorder.ToggleRecording(*list));
        EXPECT_EQ(Steps(), c.steps);
    }
}

TEST_F(MacroRecorderTest, RecordsOnlyWhileRunningIntoACurrentMacroWithRoom)
{
    // Before any recording starts, keys go on to other programs.
    EXPECT_EQ(recorder.HandleKey(native(KEY_A), false, false), Action::Pass) << "not running";

    ASSERT_TRUE(recorder.ToggleRecording(*list));
    // While running, Receiver is the list being recorded into; after stopping it is null.
    EXPECT_EQ(recorder.Receiver(), list.get());
    EXPECT_FALSE(recorder.ToggleRecording(*list));
    EXPECT_EQ(recorder.Receiver(), nullptr);
    EXPECT_EQ(recorder.HandleKey(native(KEY_A), false, false), Action::Pass) << "stopped";
    EXPECT_TRUE(Steps().empty());

    // This list is loaded without AddMacro, so it has no current macro and recording refuses to
    // start.
    MacroEditorList noMacro(config, texts, prompts, [](std::chrono::milliseconds) {});
    noMacro.LoadEditorList();
    EXPECT_FALSE(recorder.ToggleRecording(noMacro)) << "nothing to record into";
    EXPECT_FALSE(recorder.IsRunning());

    // The macro is filled to kMaxMacroActions. Recording still starts and the key is still
    // swallowed, but the step count stays at the limit and the last step is unchanged.
    for (std::size_t i = 0; i < kMaxMacroActions; ++i) {
        list->InsertStep(i, Press(kX, 0));
    }
    ASSERT_TRUE(recorder.ToggleRecording(*list));
    EXPECT_EQ(recorder.HandleKey(native(KEY_A), false, false), Action::Swallow);
    EXPECT_EQ(list->StepCount(), kMaxMacroActions) << "a full macro takes no more steps";
    EXPECT_EQ(list->Steps().back(), Press(kX, 0));
}

// The record-delay value is stored per language in the settings files. Reading for another
// language loads that language's value and makes it current. A language lacking the text stores
// its value under the name "#Error".
TEST(RecordDelaySetting, EachLanguageKeepsItsOwnValue)
{
    TempFolder folder;
    storage::SettingsStore settings(folder / "wskb.ini", folder / "app.ini");
    TableTexts english;
    english.texts["MACRO_ACTION_RECORD_DELAY"] = "Record delays";
    TableTexts spanish;
    spanish.texts["MACRO_ACTION_RECORD_DELAY"] = "Grabar retardos";
    TableTexts incomplete; // lacks the key: the value is named by the lookup's fallback text

    MacroRecorder recorder;
    // A language with no stored value starts at 0.
    EXPECT_EQ(recorder.ReadRecordDelay(settings, english), 0) << "off by default";
    EXPECT_EQ(recorder.ToggleRecordDelay(settings, english), 1);
    EXPECT_EQ(recorder.RecordDelay(), 1) << "the click makes the new value current";
    EXPECT_EQ(recorder.ReadRecordDelay(settings, spanish), 0) << "another language, another value";
    EXPECT_EQ(recorder.RecordDelay(), 0);
    EXPECT_EQ(recorder.ReadRecordDelay(settings, english), 1);
    // The incomplete language starts from its own 0, so toggling gives 1 even though English also
    // holds 1.
    EXPECT_EQ(recorder.ToggleRecordDelay(settings, incomplete), 1);
    EXPECT_EQ(RecordDelayValueName(incomplete), "#Error");
    EXPECT_EQ(recorder.ToggleRecordDelay(settings, english), 0);
    // English toggling back to 0 did not touch the incomplete language's value.
    EXPECT_EQ(recorder.ReadRecordDelay(settings, incomplete), 1);
}

} // namespace
} // namespace keyvane::macros
