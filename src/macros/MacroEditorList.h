#pragma once

// The macro editor's own copy of the macro library while the key-setting editor is open: the list of macros,
// the current macro with its step rows and loop-count box, the default-name counter, and the commit that makes
// the edited list the library at Apply. No widgets: the dialog drives this class and shows what it holds.
//
// Runs on the user-interface thread. The library and the assignment table are read and written under the model
// lock of the working configuration; the list itself belongs to the editor.

#include "model/MacroRecord.h"
#include "model/KeyCatalogue.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keyvane::i18n {
class Prompts;
class TextSource;
} // namespace keyvane::i18n

namespace keyvane::model {
class WorkingConfig;
}

namespace keyvane::macros {

inline constexpr std::uint32_t kMaxTypedDelay = 40000; // ms
inline constexpr std::uint32_t kDelayStep = 10;        // typed delays are multiples of 10 ms
inline constexpr int kMinLoopCount = 1;
inline constexpr int kMaxLoopCount = 255;
// Pause after a refused default name before the next one is tried.
inline constexpr std::chrono::milliseconds kNameRetryPause{16};

class MacroEditorList {
public:
    using SleepFunction = std::function<void(std::chrono::milliseconds)>;
    enum class StepMove { Top, Up, Down, Bottom };

    // `sleep` defaults to a real sleep; tests pass their own.
    MacroEditorList(model::WorkingConfig& config, const i18n::TextSource& texts, i18n::Prompts& prompts,
                    SleepFunction sleep = {});

    // Copies the library, in order, into a new list with every fresh flag cleared. No macro is current, the step
    // rows are empty, the name counter is 0 and the list is unchanged.
    void LoadEditorList();

    // ---- macros ------------------------------------------------------------------------------------------
    std::size_t MacroCount() const { return m_macros.size(); }
    // The record as last stored (the current macro's rows reach it through StoreCurrentMacro).
    const model::MacroRecord& MacroAt(std::size_t position) const { return m_macros.at(position); }
    // Position of the current macro; -1 when none is current.
    int CurrentMacro() const { return m_current; }
    // Position of the macro with this id; -1 when the list has none.
    int FindMacro(std::uint32_t id) const;

    // The next default name: the MACRO_NEW_PREFIX text followed by the next counter value, refused (with a pause
    // of 16 ms before the next value) while a name in the list begins with it, ignoring case.
    std::u16string NewMacroName();
    // Adds a new macro at the end and makes it current; at 100 macros shows MACRO_ERR_MAX and adds nothing.
    bool AddMacro();
    // Renames the current macro (an empty text takes a default name); with an empty list, creates the first macro
    // under that name. An edit while macros exist but none is current changes nothing.
    void RenameMacro(std::u16string_view text);
    // Removes the current macro, after asking MACRO_DELETE_CONFIRM_OF_KEYS when a record uses it; the macro
    // before it becomes current. False when nothing was removed.
    bool DeleteMacro();
    // True when an assignment record of any profile block plays the macro (never for a fresh macro).
    bool MacroInUse(const model::MacroRecord& macro) const;
    // Stores the current macro's edits, makes the macro at `position` current and loads its steps and loop
    // count; an invalid position leaves no macro current.
    void SelectMacro(int position);
    // Writes the loop-count box and the step rows into the current macro's record.
    void StoreCurrentMacro();

    // ---- step rows of the current macro ------------------------------------------------------------------
    std::span<const model::MacroAction> Steps() const { return m_steps; }
    std::size_t StepCount() const { return m_steps.size(); }
    int SelectedStep() const { return m_selectedStep; }
    // Selects a row; -1 (or any invalid row) clears the selection.
    void SelectStep(int row);
    // Inserts a step at `row` (clamped to the end); a state above 1 is stored as 0. Ignored, returning false, when
    // no macro is current or the rows are full (4000).
    bool InsertStep(std::size_t row, model::MacroAction step);
    // Sets a row's delay as it stands (the recorder's measured delays).
    bool SetStepDelay(std::size_t row, std::uint32_t delay);
    // Removes the selected row; nothing without a selection.
    bool DeleteStep();
    // Asks MACRO_ACTION_CLEAR_CONFIRM when there are rows; on Yes removes them all.
    bool ClearSteps();
    // Moves the selected row to the top, one up, one down or to the bottom (clamped); it stays selected.
    bool MoveStep(StepMove move);
    // Stores the key of the selectable key `id` (0-110) as the row's key when it differs.
    bool EditStepKey(std::size_t row, model::KeyId id);
    // Stores state 0 (press) or 1 (release) when it differs.
    bool EditStepState(std::size_t row, std::uint16_t state);
    // The digits typed into a delay cell: above 40 000 shows MACRO_ACTION_ERR_DELAY_MAX and uses 40 000; then
    // rounds down to a multiple of 10 and stores it. Returns the stored delay (for the cell).
    std::uint32_t EditStepDelay(std::size_t row, std::string_view typed);

    // ---- loop-count box ----------------------------------------------------------------------------------
    const std::string& LoopCountText() const { return m_loopCountText; }
    // A change of the box: a number below 1 becomes "1", above 255 "255"; anything else stays as typed. Returns
    // the box's text after the correction.
    const std::string& EditLoopCount(std::string_view typed);
    // What the box stands for: its number within 1-255, or, when it holds no number, the current macro's loop
    // count (1 without a current macro).
    int LoopCountValue() const;

    // ---- changed flag ------------------------------------------------------------------------------------
    bool IsChanged() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }

    // ---- Apply -------------------------------------------------------------------------------------------
    // Makes the list the new library and repairs the kind-4 records of all four profile blocks: value 0 takes the
    // first macro's id (with a non-empty list); a value whose macro is gone or is fresh (a new macro reusing a
    // deleted one's id) turns the record into kind 0. `captionReset` is called with the slot of every record of
    // `currentProfile` that became kind 0. Any changed record marks the configuration changed. Returns false
    // (nothing changed) when memory for the new library cannot be had.
    bool CommitMacroLibrary(int currentProfile, const std::function<void(model::KeySlot)>& captionReset = {});

private:
    void LoadCurrentSteps();
    std::uint16_t LowestFreeId() const;
    bool HasCurrent() const { return m_current >= 0 && static_cast<std::size_t>(m_current) < m_macros.size(); }
    bool IsRow(std::size_t row) const { return row < m_steps.size(); }

    model::WorkingConfig& m_config;
    const i18n::TextSource& m_texts;
    i18n::Prompts& m_prompts;
    SleepFunction m_sleep;

    std::vector<model::MacroRecord> m_macros;
    int m_current = -1;
    std::vector<model::MacroAction> m_steps;
    int m_selectedStep = -1;
    std::string m_loopCountText = "1";
    unsigned m_nameCounter = 0;
    bool m_changed = false;
};

} // namespace keyvane::macros
