#pragma once

// A macro as the library, the editor and profile files hold it: a 32 512-byte record with a UTF-16 name, loop
// count, id and up to 4000 steps of 8 bytes (delay after the step, key, press/release).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace keyvane::model {

inline constexpr std::size_t kMacroActionSize = 8;
inline constexpr std::size_t kMacroRecordSize = 32512;
inline constexpr std::size_t kMacroNameUnits = 250;     // name field, terminator included
inline constexpr std::size_t kMaxMacroNameLength = 249; // characters before the terminator
inline constexpr std::size_t kMaxMacroActions = 4000;
inline constexpr std::size_t kMaxMacros = 100;    // macros in the library
inline constexpr std::uint16_t kMaxMacroId = 100; // ids run from 1 to 100
inline constexpr std::size_t kMacroActionsOffset = 512;

inline constexpr std::uint16_t kStepPress = 0;
inline constexpr std::uint16_t kStepRelease = 1;

// One step: the key pressed or released, then the pause before the next step.
struct MacroAction {
    std::uint32_t delay = 0; // milliseconds after this step
    std::uint16_t key = 0;   // KeyCode
    std::uint16_t state = kStepPress;

    friend bool operator==(const MacroAction&, const MacroAction&) = default;
};

struct MacroRecord {
    std::array<char16_t, kMacroNameUnits> name{}; // zero-terminated
    std::uint8_t loopCount = 0;                   // 1-255 (a new macro has 1)
    std::uint8_t reserved501 = 0;
    std::uint16_t fresh = 0; // 1 while the macro exists only in an editor list
    std::uint16_t reserved504 = 0;
    std::uint16_t id = 0;                                // 1-100 in a sound library; records from files may hold others
    std::uint16_t actionCount = 0;                       // 0-4000
    std::array<std::uint8_t, 2> reserved510{};           // kept as read
    std::array<MacroAction, kMaxMacroActions> actions{}; // only the first actionCount are meaningful

    // The name up to its terminator (at most 249 units).
    std::u16string Name() const
    {
        const auto end = std::find(name.begin(), name.begin() + kMaxMacroNameLength, u'\0');
        return std::u16string(name.begin(), end);
    }
    // Sets the name, cut to 249 units (without splitting a surrogate pair) and zero-padded.
    void SetName(std::u16string_view text);

    friend bool operator==(const MacroRecord&, const MacroRecord&) = default;

    // The meaningful steps (an action count above 4000 counts as 4000).
    std::span<const MacroAction> Steps() const
    {
        return {actions.data(), std::min<std::size_t>(actionCount, kMaxMacroActions)};
    }
};

// A new macro: all zero, then the name, loop count 1, fresh flag 1 and the id.
MacroRecord NewMacroRecord(std::u16string_view name, std::uint16_t id);

// The 32 512 bytes of a record as stored in files.
void WriteMacroRecord(const MacroRecord& record, std::span<std::uint8_t, kMacroRecordSize> out);

// Reads a record from untrusted bytes. `out` always ends up sound: the name is terminated at unit 249 at the
// latest and the action count is at most 4000; every other field is kept as read (ids outside 1-100 included,
// which is why code that indexes by id checks the range). Returns false when fewer than 32 512 bytes were given
// (`out` is then an empty record) or the record announced more than 4000 actions.
bool ReadMacroRecord(std::span<const std::uint8_t> bytes, MacroRecord& out);

} // namespace keyvane::model
