/*
 * Turns key events into steps of the editor list's current macro. ToggleRecording binds the
 * recorder to a MacroEditorList and starts timing. HandleKey drops repeats and lets unknown and
 * multimedia keys pass. record measures the time since the previous recorded event. RecordStep
 * inserts the step after the selected row and moves that pause onto the row before it. The bound
 * list must outlive the recording, and Stop drops the pointer.
 */
#include "macros/MacroRecorder.h"

#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"
#include "macros/MacroEditorList.h"
#include "model/EvdevKeyMap.h"
#include "storage/SettingsStore.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace keyvane::macros {

using model::MacroAction;
using model::kMaxMacroActions;
using model::kStepPress;
using model::kStepRelease;

namespace {

// Codes that stand for another key when recorded.
constexpr std::pair<model::KeyCode, model::KeyCode> kReplacedCodes[] = {
    {0x146, 0x045}, // Ctrl+Break: Pause
    {0x054, 0x137}, // Sys Req (Alt+Print Screen): Print Screen
    {0x136, 0x036}, // extended right Shift: right Shift
};

// The steady clock never jumps back with wall-clock changes, so measured pauses stay sensible.
std::uint64_t steadyMilliseconds()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

model::KeyCode CodeOfKeyMessage(unsigned nativeScanCode)
{
    // The first matching pair replaces the code; codes without a pair pass unchanged.
    model::KeyCode code = model::CodeOfNativeScanCode(nativeScanCode);
    for (const auto& [from, to] : kReplacedCodes) {
        if (code == from) {
            code = to;
            break;
        }
    }
    return code;
}

std::string RecordDelayValueName(const i18n::TextSource& texts)
{
    return texts.Text(i18n::keys::kMacroActionRecordDelay);
}

MacroRecorder::MacroRecorder(Clock clock) : m_clock(std::move(clock)) {}

std::uint64_t MacroRecorder::now() const
{
    // An injected clock, when set, replaces the steady clock.
    return m_clock ? m_clock() : steadyMilliseconds();
}

bool MacroRecorder::ToggleRecording(MacroEditorList& receiver)
{
    if (m_running) {
        Stop();
        return false;
    }
    // Without a current macro there is nothing to record into, so recording does not start.
    if (receiver.CurrentMacro() < 0) {
        return false;
    }
    m_running = true;
    m_receiver = &receiver;
    // The first pause is measured from the start of recording; Super and one-edge tracking start
    // empty.
    m_lastTick = now();
    m_lastSuperDown = 0;
    m_oneEdgeDown.clear();
    return true;
}

void MacroRecorder::Stop()
{
    m_running = false;
    m_receiver = nullptr;
}

MacroRecorder::KeyAction MacroRecorder::HandleKey(unsigned nativeScanCode, bool release, bool autoRepeat)
{
    if (!m_running || m_receiver == nullptr) {
        return KeyAction::Pass;
    }
    const model::KeyCode code = CodeOfKeyMessage(nativeScanCode);
    if (code == model::kNoKey || model::IsMultimediaKey(code)) {
        return KeyAction::Pass; // they keep working while recording
    }
    if (autoRepeat) {
        return KeyAction::Swallow;
    }
    // Any release ends Super repeat detection, so the same Super key pressed again afterwards is
    // recorded.
    if (release) {
        m_lastSuperDown = 0;
    }
    if (code == kLeftSuperKey || code == kRightSuperKey) {
        if (!release) {
            // A second press without a release between is the key repeating.
            if (code == m_lastSuperDown) {
                return KeyAction::Swallow;
            }
            m_lastSuperDown = code;
        }
        record(code, release ? kStepRelease : kStepPress);
        return KeyAction::Swallow;
    }
    // A release whose press was never seen gets a press added first. For rows X(d) with X
    // selected, the result is X(2) P(E) R(d): 2 ms before the press, the measured pause E between
    // press and release.
    if (model::IsOneEdgeKey(code)) {
        const auto down = std::find(m_oneEdgeDown.begin(), m_oneEdgeDown.end(), code);
        if (!release) {
            if (down == m_oneEdgeDown.end()) {
                m_oneEdgeDown.push_back(code);
            }
        } else if (down != m_oneEdgeDown.end()) {
            m_oneEdgeDown.erase(down);
        } else {
            // Only the release arrived: a press of our own completes the pair.
            RecordStep(kOneEdgePressDelay, code, kStepPress);
        }
    }
    record(code, release ? kStepRelease : kStepPress);
    return KeyAction::Swallow;
}

void MacroRecorder::record(model::KeyCode code, std::uint16_t state)
{
    const std::uint64_t tick = now();
    // A clock that stands still or goes back gives 0; the pause is also capped to fit 32 bits.
    const std::uint64_t elapsed = tick > m_lastTick ? tick - m_lastTick : 0;
    RecordStep(static_cast<std::uint32_t>(std::min<std::uint64_t>(elapsed, std::numeric_limits<std::uint32_t>::max())),
               code, state);
    // Each pause is measured from the previous recorded event, not from the previous event seen.
    m_lastTick = tick;
}

void MacroRecorder::RecordStep(std::uint32_t delay, model::KeyCode key, std::uint16_t state)
{
    if (m_receiver == nullptr) {
        return;
    }
    MacroEditorList& list = *m_receiver;
    if (list.StepCount() >= kMaxMacroActions || list.CurrentMacro() < 0) {
        return;
    }
    // With delay recording on, a measured 65000 ms becomes 40000; with it off, every pause is 50
    // ms.
    const std::uint32_t pause = m_recordDelay == 1 ? std::min(delay, kMaxRecordedDelay) : kFixedRecordDelay;
    const int selected = list.SelectedStep();
    const std::size_t row = selected >= 0 ? static_cast<std::size_t>(selected) + 1 : list.StepCount();

    // A row's delay is the pause after its step: the pause before this event belongs to the row before it,
    // and the new row takes over whatever pause that row had before.
    MacroAction step{0, key, state};
    // With A(300) selected and an event 120 ms later, the rows become A(120) B(300).
    if (row > 0) {
        step.delay = list.Steps()[row - 1].delay;
    }
    // The earlier row's delay changes only after the insert succeeds, so a refused insert leaves
    // the rows untouched.
    if (!list.InsertStep(row, step)) {
        return;
    }
    if (row > 0) {
        list.SetStepDelay(row - 1, pause);
    }
    // Selecting the new row makes the next event follow it.
    list.SelectStep(static_cast<int>(row));
    list.SetChanged(true);
}

int MacroRecorder::ReadRecordDelay(storage::SettingsStore& settings, const i18n::TextSource& texts)
{
    // The store returns the cleaned value, and SetRecordDelay maps anything but 1 to 0.
    SetRecordDelay(settings.ReadRecordDelay(RecordDelayValueName(texts)));
    return m_recordDelay;
}

int MacroRecorder::ToggleRecordDelay(storage::SettingsStore& settings, const i18n::TextSource& texts)
{
    SetRecordDelay(settings.ToggleRecordDelay(RecordDelayValueName(texts)));
    return m_recordDelay;
}

} // namespace keyvane::macros
