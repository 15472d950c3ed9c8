#pragma once

// The macro recorder: turns the keys typed while the key-setting editor records into steps of its current
// macro, measuring the pauses between them (or putting a fixed pause between them when delay recording is off).
// No widgets: the editor's key-event filter hands every key event to HandleKey and swallows the ones it is told
// to. Runs on the user-interface thread only, like the editor's step list it writes to.

#include "model/KeyCatalogue.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace keyvane::i18n {
class TextSource;
}

namespace keyvane::storage {
class SettingsStore;
}

namespace keyvane::macros {

class MacroEditorList;

inline constexpr std::uint32_t kFixedRecordDelay = 50;    // ms between steps while delay recording is off
inline constexpr std::uint32_t kOneEdgePressDelay = 2;    // ms before the press added to a one-edge key
inline constexpr std::uint32_t kMaxRecordedDelay = 40000; // ms

inline constexpr model::KeyCode kLeftSuperKey = 0x15B;
inline constexpr model::KeyCode kRightSuperKey = 0x15C;

// The KeyCode of a key event from its native scan code (Linux key code + 8, as X11 and Wayland report it), with
// Ctrl+Break taken as Pause, Sys Req (Alt+Print Screen) as Print Screen and the extended right Shift as right
// Shift. 0 for a key the catalogue does not know.
model::KeyCode CodeOfKeyMessage(unsigned nativeScanCode);

// The record-delay setting is kept under the name the current language gives MACRO_ACTION_RECORD_DELAY, so
// each language has its own value ("#Error" when the language file lacks the key).
std::string RecordDelayValueName(const i18n::TextSource& texts);

class MacroRecorder {
public:
    // Milliseconds from any fixed point; tests pass their own.
    using Clock = std::function<std::uint64_t()>;
    enum class KeyAction { Pass, Swallow };

    explicit MacroRecorder(Clock clock = {});

    bool IsRunning() const { return m_running; }
    // The step list receiving the steps while running, else nullptr.
    MacroEditorList* Receiver() const { return m_running ? m_receiver : nullptr; }

    // Starts recording into `receiver`'s current macro, or stops when running. Starting needs a current macro
    // (the record button is enabled only then); without one nothing starts. Returns whether it runs afterwards.
    bool ToggleRecording(MacroEditorList& receiver);
    // Stops when running (the editor's Apply, OK, close, tab change and delay-cell edit all stop it).
    void Stop();

    // One key event of the program while the recorder runs: `release` for a key release, `autoRepeat` for the
    // events a held key repeats. Keys the catalogue does not know and the multimedia keys pass on unrecorded;
    // every other key is swallowed, and recorded unless it is a repeat.
    KeyAction HandleKey(unsigned nativeScanCode, bool release, bool autoRepeat);

    // Adds one step after the selected row (or at the end) of the receiver's list. The pause `delay` (cut to
    // 40 000 ms; 50 ms whatever was measured while delay recording is off) becomes the delay of the row before
    // the new one, which takes over that row's old delay; a first row gets 0. Nothing at 4000 rows.
    void RecordStep(std::uint32_t delay, model::KeyCode key, std::uint16_t state);

    // The record-delay setting, 0 or 1.
    int RecordDelay() const { return m_recordDelay; }
    void SetRecordDelay(int on) { m_recordDelay = on == 1 ? 1 : 0; }
    // Reads the stored setting of the current language (writing it back cleaned) and makes it current.
    int ReadRecordDelay(storage::SettingsStore& settings, const i18n::TextSource& texts);
    // The check box was clicked: flips the stored setting and makes the new value current.
    int ToggleRecordDelay(storage::SettingsStore& settings, const i18n::TextSource& texts);

private:
    void record(model::KeyCode code, std::uint16_t state);
    std::uint64_t now() const;

    Clock m_clock;
    bool m_running = false;
    MacroEditorList* m_receiver = nullptr;
    std::uint64_t m_lastTick = 0;
    model::KeyCode m_lastSuperDown = 0;
    std::vector<model::KeyCode> m_oneEdgeDown; // one-edge keys whose press was seen and recorded
    int m_recordDelay = 0;
};

} // namespace keyvane::macros
