/*
 * Keeps an editable copy of the macro library while the editor is open. LoadEditorList copies the
 * library under the model lock. Selecting a macro unpacks its actions into m_steps and its loop
 * count into the box text. Step and loop edits change only those copies until StoreCurrentMacro
 * writes them back into the record. SelectMacro, AddMacro and CommitMacroLibrary each call it
 * before m_current moves or the library is replaced. CommitMacroLibrary installs the list and
 * repairs the play-macro assignment records, and m_changed records that an edit is waiting for
 * Apply.
 */
#include "macros/MacroEditorList.h"

#include "i18n/Prompts.h"
#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"
#include "model/KeyAssignment.h"
#include "model/WorkingConfig.h"
#include "storage/TextEncoding.h"

#include <algorithm>
#include <bitset>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

namespace keyvane::macros {

using model::MacroAction;
using model::MacroRecord;
using model::NewMacroRecord;
using model::kMaxMacroActions;
using model::kMaxMacroId;
using model::kMaxMacros;
using model::kStepPress;
using model::kStepRelease;

namespace {

// Case folding for the default-name comparison: ASCII and Latin-1 letters, which is what the name prefixes of the
// language files use.
char16_t FoldCase(char16_t c)
{
    // ASCII capitals sit 0x20 below their small letters, so u'M' becomes u'm'.
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + 0x20);
    // Latin-1 capitals 0xC0-0xDE also sit 0x20 below their small letters; 0xD7 in that range is
    // the multiplication sign, which has no small form and stays as it is.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 0x20);
    return c;
}

// Compares unit by unit after folding, so u"MACRO12" starts with u"macro1" and the candidate
// "macro1" counts as taken.
bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix)
{
    // A prefix longer than the text can never match, and this check keeps text[i] in range.
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (FoldCase(text[i]) != FoldCase(prefix[i]))
            return false;
    return true;
}

// Each pass prepends the lowest digit, so 305 builds "5", "05", "305". The do-while still yields
// "0" for 0.
std::u16string DecimalText(unsigned value)
{
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

// The text as a whole decimal number with an optional sign; nullopt when it is anything else. Large magnitudes
// saturate, which keeps every comparison below correct.
std::optional<long long> ParseWholeNumber(std::string_view text)
{
    bool negative = false;
    std::size_t i = 0;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        i = 1;
    }
    // Empty text or a lone sign holds no digits and is not a number.
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        // Capping at 10^12 keeps value * 10 far below the long long limit. A capped value still
        // compares above kMaxLoopCount, so clamping gives the same result.
        value = std::min(value * 10 + (text[i] - '0'), 1'000'000'000'000LL);
    }
    return negative ? -value : value;
}

// The leading digits of a typed delay (the cell accepts digits only); no digits read as 0.
std::uint64_t ParseDigits(std::string_view text)
{
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        // Stops at the first non-digit, so "1250x" gives 1250 and "" gives 0. The same 10^12 cap
        // keeps the multiply from overflowing.
        value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(c - '0'), 1'000'000'000'000ULL);
    }
    return value;
}

} // namespace

MacroEditorList::MacroEditorList(model::WorkingConfig& config, const i18n::TextSource& texts, i18n::Prompts& prompts,
                                 SleepFunction sleep)
    : m_config(config), m_texts(texts), m_prompts(prompts), m_sleep(std::move(sleep))
{
    // With no sleep function supplied, a real thread sleep is used.
    if (!m_sleep)
        m_sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
}

void MacroEditorList::LoadEditorList()
{
    {
        // The lock is held only for the copy; everything after works on the editor's own list.
        std::lock_guard lock(m_config.ModelLock());
        m_macros = m_config.Macros();
    }
    // Loaded macros already exist in the library, so clearing fresh lets CommitMacroLibrary keep
    // the assignment records that play them.
    for (MacroRecord& macro : m_macros)
        macro.fresh = 0;
    m_current = -1;
    m_steps.clear();
    m_selectedStep = -1;
    m_loopCountText = "1";
    m_nameCounter = 0;
    m_changed = false;
}

// ---- macros ------------------------------------------------------------------------------------------------

std::u16string MacroEditorList::NewMacroName()
{
    // The counter only rises and the list is finite, so some candidate is eventually free. For
    // example, with "X12" in the list, counter 1 gives "X1", which is refused, and counter 2 gives
    // "X2". Each refusal waits kNameRetryPause through m_sleep.
    const std::u16string prefix = storage::Utf8ToUtf16(m_texts.Text(i18n::keys::kMacroNewPrefix));
    for (;;) {
        ++m_nameCounter;
        const std::u16string candidate = prefix + DecimalText(m_nameCounter);
        const bool taken = std::any_of(m_macros.begin(), m_macros.end(), [&](const MacroRecord& macro) {
            return StartsWithIgnoringCase(macro.Name(), candidate);
        });
        if (!taken)
            return candidate;
        m_sleep(kNameRetryPause);
    }
}

// Linear scan; the first macro with the id wins.
int MacroEditorList::FindMacro(std::uint32_t id) const
{
    for (std::size_t i = 0; i < m_macros.size(); ++i)
        if (m_macros[i].id == id)
            return static_cast<int>(i);
    return -1;
}

// Marks every id up to kMaxMacroId that is in use and returns the lowest unmarked id from 1 up.
// Ids {1, 2, 4} give 3, and 0 comes back only when every id is taken.
std::uint16_t MacroEditorList::LowestFreeId() const
{
    std::bitset<kMaxMacroId + 1> used;
    for (const MacroRecord& macro : m_macros)
        if (macro.id <= kMaxMacroId)
            used.set(macro.id);
    for (std::uint16_t id = 1; id <= kMaxMacroId; ++id)
        if (!used.test(id))
            return id;
    return 0;
}

bool MacroEditorList::AddMacro()
{
    if (m_macros.size() >= kMaxMacros) {
        m_prompts.Show(i18n::keys::kMacroErrMax, {std::to_string(kMaxMacros)});
        return false;
    }
    // An empty list restarts default names from counter value 1.
    if (m_macros.empty())
        m_nameCounter = 0;
    const std::u16string name = NewMacroName();
    // Reserving first lets a failed allocation return before the current macro is stored or
    // anything is added, so push_back below needs no reallocation.
    try {
        m_macros.reserve(m_macros.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The id can be one freed by a macro deleted in this session that assignment records still
    // name.
    const std::uint16_t id = LowestFreeId();
    // Must run while m_current still points at the old macro, because LoadCurrentSteps below
    // replaces m_steps and would drop its unsaved rows.
    StoreCurrentMacro();
    m_macros.push_back(NewMacroRecord(name, id));
    m_current = static_cast<int>(m_macros.size()) - 1;
    LoadCurrentSteps();
    m_changed = true;
    return true;
}

void MacroEditorList::RenameMacro(std::u16string_view text)
{
    // With no macros, typing a name creates the first macro at position 0 and makes it current.
    if (m_macros.empty()) {
        const std::u16string name = text.empty() ? NewMacroName() : std::u16string(text);
        try {
            m_macros.insert(m_macros.begin(), NewMacroRecord(name, LowestFreeId()));
        } catch (const std::bad_alloc&) {
            return;
        }
        m_current = 0;
        LoadCurrentSteps();
        m_changed = true;
        return;
    }
    // Macros exist but none is selected, so the edit is ignored.
    if (!HasCurrent())
        return;
    if (text.empty())
        m_macros[static_cast<std::size_t>(m_current)].SetName(NewMacroName());
    else
        m_macros[static_cast<std::size_t>(m_current)].SetName(text);
    m_changed = true;
}

bool MacroEditorList::DeleteMacro()
{
    if (!HasCurrent())
        return false;
    const auto position = static_cast<std::size_t>(m_current);
    // The question is asked only when an assignment plays this macro; answering No keeps it.
    if (MacroInUse(m_macros[position]) && !m_prompts.Ask(i18n::keys::kMacroDeleteConfirmOfKeys))
        return false;
    m_macros.erase(m_macros.begin() + static_cast<std::ptrdiff_t>(position));
    // Deleting position 2 makes 1 current, and deleting 0 makes the new position 0 current. The
    // deleted macro's rows are not stored, since they go with it.
    m_current = m_macros.empty() ? -1 : static_cast<int>(position == 0 ? 0 : position - 1);
    LoadCurrentSteps();
    m_changed = true;
    return true;
}

bool MacroEditorList::MacroInUse(const MacroRecord& macro) const
{
    // A fresh macro may carry the id of a deleted one that records still name, so it never counts
    // as used.
    if (macro.fresh != 0)
        return false;
    std::lock_guard lock(m_config.ModelLock());
    const model::ConfigBlock* block = m_config.Block();
    // Without a configuration block, no record can play the macro.
    if (!block)
        return false;
    return std::any_of(block->records.begin(), block->records.end(), [&](const model::KeyAssignment& record) {
        return record.kind == model::kKindPlayMacro && record.value == macro.id;
    });
}

void MacroEditorList::SelectMacro(int position)
{
    // Stores first so switching macros keeps the edits. An out-of-range position leaves no macro
    // current and the rows empty.
    StoreCurrentMacro();
    m_current = (position >= 0 && static_cast<std::size_t>(position) < m_macros.size()) ? position : -1;
    LoadCurrentSteps();
}

void MacroEditorList::StoreCurrentMacro()
{
    if (!HasCurrent())
        return;
    MacroRecord& macro = m_macros[static_cast<std::size_t>(m_current)];
    // The loop count changes only when the box holds a number, clamped into range: "300" stores
    // 255, "0" stores 1, and "abc" keeps the old count.
    if (const auto loops = ParseWholeNumber(m_loopCountText))
        macro.loopCount = static_cast<std::uint8_t>(std::clamp<long long>(*loops, kMinLoopCount, kMaxLoopCount));
    // At most kMaxMacroActions rows are copied. The rest of the array is reset to empty actions so
    // steps from a longer earlier version do not linger.
    const std::size_t count = std::min(m_steps.size(), kMaxMacroActions);
    std::copy_n(m_steps.begin(), count, macro.actions.begin());
    std::fill(macro.actions.begin() + static_cast<std::ptrdiff_t>(count), macro.actions.end(), MacroAction{});
    macro.actionCount = static_cast<std::uint16_t>(count);
}

void MacroEditorList::LoadCurrentSteps()
{
    m_steps.clear();
    m_selectedStep = -1;
    if (!HasCurrent())
        return;
    const MacroRecord& macro = m_macros[static_cast<std::size_t>(m_current)];
    // States above release are loaded as press, the same rule InsertStep applies.
    for (MacroAction step : macro.Steps()) {
        if (step.state > kStepRelease)
            step.state = kStepPress;
        m_steps.push_back(step);
    }
    m_loopCountText = std::to_string(macro.loopCount);
}

// ---- step rows ---------------------------------------------------------------------------------------------

void MacroEditorList::SelectStep(int row)
{
    // A negative or out-of-range row clears the selection.
    m_selectedStep = (row >= 0 && IsRow(static_cast<std::size_t>(row))) ? row : -1;
}

bool MacroEditorList::InsertStep(std::size_t row, MacroAction step)
{
    if (!HasCurrent() || m_steps.size() >= kMaxMacroActions)
        return false;
    if (step.state > kStepRelease)
        step.state = kStepPress;
    // A row past the end appends. A selection at or after the insert point moves down one so it
    // keeps the same step: with row 2 selected, inserting at 1 makes it 3.
    row = std::min(row, m_steps.size());
    m_steps.insert(m_steps.begin() + static_cast<std::ptrdiff_t>(row), step);
    if (m_selectedStep >= 0 && static_cast<std::size_t>(m_selectedStep) >= row)
        ++m_selectedStep;
    m_changed = true;
    return true;
}

bool MacroEditorList::SetStepDelay(std::size_t row, std::uint32_t delay)
{
    if (!IsRow(row))
        return false;
    m_steps[row].delay = delay;
    m_changed = true;
    return true;
}

bool MacroEditorList::DeleteStep()
{
    // DeleteStep works only on a valid selected row.
    if (m_selectedStep < 0 || !IsRow(static_cast<std::size_t>(m_selectedStep)))
        return false;
    m_steps.erase(m_steps.begin() + m_selectedStep);
    m_selectedStep = -1;
    m_changed = true;
    return true;
}

bool MacroEditorList::ClearSteps()
{
    // Nothing is asked when there are no rows; answering No removes nothing.
    if (m_steps.empty() || !m_prompts.Ask(i18n::keys::kMacroActionClearConfirm))
        return false;
    m_steps.clear();
    m_selectedStep = -1;
    m_changed = true;
    return true;
}

bool MacroEditorList::MoveStep(StepMove move)
{
    if (m_selectedStep < 0 || !IsRow(static_cast<std::size_t>(m_selectedStep)))
        return false;
    // Clamping into 0..last makes Up on row 0 or Down on the last row land on the same row, which
    // returns false as no move.
    const int last = static_cast<int>(m_steps.size()) - 1;
    int target = m_selectedStep;
    switch (move) {
    case StepMove::Top:
        target = 0;
        break;
    case StepMove::Up:
        target = m_selectedStep - 1;
        break;
    case StepMove::Down:
        target = m_selectedStep + 1;
        break;
    case StepMove::Bottom:
        target = last;
        break;
    }
    target = std::clamp(target, 0, last);
    if (target == m_selectedStep)
        return false;
    // The step is copied before erasing. The insert index refers to the shortened vector: [a,b,c]
    // with b moved Down erases to [a,c] and then inserts at 2, giving [a,c,b].
    const MacroAction step = m_steps[static_cast<std::size_t>(m_selectedStep)];
    m_steps.erase(m_steps.begin() + m_selectedStep);
    m_steps.insert(m_steps.begin() + target, step);
    m_selectedStep = target;
    m_changed = true;
    return true;
}

bool MacroEditorList::EditStepKey(std::size_t row, model::KeyId id)
{
    // Keys outside the selectable range are rejected. An unchanged key returns false so the
    // changed flag stays as it was.
    if (!IsRow(row) || id >= model::kSelectableKeyCount || model::KeyIdOfCode(m_steps[row].key) == id)
        return false;
    m_steps[row].key = model::CodeOfKeyId(id);
    m_changed = true;
    return true;
}

bool MacroEditorList::EditStepState(std::size_t row, std::uint16_t state)
{
    // Only press (0) and release (1) are accepted.
    if (!IsRow(row) || state > kStepRelease || m_steps[row].state == state)
        return false;
    m_steps[row].state = state;
    m_changed = true;
    return true;
}

std::uint32_t MacroEditorList::EditStepDelay(std::size_t row, std::string_view typed)
{
    if (!IsRow(row))
        return 0;
    // "40005" shows the error and becomes 40000; "1237" becomes 1230 after the rounding below.
    std::uint64_t delay = ParseDigits(typed);
    if (delay > kMaxTypedDelay) {
        m_prompts.Show(i18n::keys::kMacroActionErrDelayMax, {std::to_string(kMaxTypedDelay)});
        delay = kMaxTypedDelay;
    }
    delay -= delay % kDelayStep;
    m_steps[row].delay = static_cast<std::uint32_t>(delay);
    m_changed = true;
    return m_steps[row].delay;
}

// ---- loop-count box ----------------------------------------------------------------------------------------

const std::string& MacroEditorList::EditLoopCount(std::string_view typed)
{
    // Text that is not a number stays as typed, such as an empty box while the user retypes. "0"
    // and "-5" become "1", and "999" becomes "255".
    std::string corrected(typed);
    if (const auto value = ParseWholeNumber(typed)) {
        if (*value < kMinLoopCount)
            corrected = std::to_string(kMinLoopCount);
        else if (*value > kMaxLoopCount)
            corrected = std::to_string(kMaxLoopCount);
    }
    if (corrected != m_loopCountText) {
        m_loopCountText = std::move(corrected);
        // Editing the box with no current macro changes nothing worth applying.
        if (HasCurrent())
            m_changed = true;
    }
    return m_loopCountText;
}

int MacroEditorList::LoopCountValue() const
{
    // A number in the box wins, clamped into 1-255.
    if (const auto value = ParseWholeNumber(m_loopCountText))
        return static_cast<int>(std::clamp<long long>(*value, kMinLoopCount, kMaxLoopCount));
    if (HasCurrent())
        return std::max<int>(m_macros[static_cast<std::size_t>(m_current)].loopCount, kMinLoopCount);
    return kMinLoopCount;
}

// ---- Apply -------------------------------------------------------------------------------------------------

bool MacroEditorList::CommitMacroLibrary(int currentProfile, const std::function<void(model::KeySlot)>& captionReset)
{
    const std::size_t n = m_macros.size();
    std::vector<MacroRecord> library;
    // Reserving before anything is changed means an allocation failure leaves both the list and
    // the configuration as they were.
    try {
        library.reserve(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The current macro's rows and loop box must be in its record before the list is copied into
    // the library.
    StoreCurrentMacro();

    std::vector<model::KeySlot> resetSlots;
    {
        std::lock_guard lock(m_config.ModelLock());
        bool anyChanged = false;
        if (model::ConfigBlock* block = m_config.Block()) {
            // Walks the records of all profiles; only play-macro records are checked.
            for (std::size_t r = 0; r < model::kRecordCount; ++r) {
                model::KeyAssignment& record = block->records[r];
                if (record.kind != model::kKindPlayMacro)
                    continue;
                // A record with value 0 is pointed at the first macro when the list has one.
                if (record.value == 0) {
                    if (n > 0 && record.value != m_macros.front().id) {
                        record.value = m_macros.front().id;
                        anyChanged = true;
                    }
                    continue;
                }
                // A record keeps its macro only when that id belongs to a non-fresh macro. A
                // deleted macro, or an id reused by a fresh one, turns the record back to the
                // default kind.
                const auto macro = std::find_if(m_macros.begin(), m_macros.end(),
                                                [&](const MacroRecord& m) { return m.id == record.value; });
                if (macro != m_macros.end() && macro->fresh == 0)
                    continue;
                record.kind = model::kKindDefault;
                anyChanged = true;
                // Records are laid out profile after profile, so record r = 2 * kRecordsPerProfile
                // + 5 is slot 5 of profile 2. Only slots of the shown profile need their captions
                // reset.
                if (static_cast<int>(r / model::kRecordsPerProfile) == currentProfile)
                    resetSlots.push_back(static_cast<model::KeySlot>(r % model::kRecordsPerProfile));
            }
        }
        // Clearing fresh makes the installed macros count as existing ones, so a later commit
        // keeps the records that play them.
        for (MacroRecord& macro : m_macros) {
            macro.fresh = 0;
            library.push_back(macro);
        }
        m_config.InstallMacros(std::move(library));
        if (anyChanged)
            m_config.MarkChanged();
    }
    // The captions are reset after the lock is released, so the callback runs without the model
    // lock held.
    if (captionReset)
        for (model::KeySlot slot : resetSlots)
            captionReset(slot);
    return true;
}

} // namespace keyvane::macros
