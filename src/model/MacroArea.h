#pragma once

// The macro area: the whole macro library as the keyboard stores and plays it (little-endian).
//   0   16-bit  0x55AA
//   2   16-bit  size of the area in bytes
//   4   16-bit  macro count n
//   6   16-bit  1 when the names are included, else 0
//   8   8 bytes 0
//   16  n x 16-bit offset of each macro from the start of the area, in library order
//   ..  the macros back to back: step count s (16-bit), loop count (byte), name length L (byte, 0 without names),
//       s steps of 4 bytes, then L UTF-16 units of the name without terminator
// A step is a 16-bit word (bits 0-11 delay in 10 ms, bits 12-14 type, bit 15 set for a press) and the two bytes
// that follow the type byte in the key action of the step's key.

#include "model/MacroRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace keyvane::model {

inline constexpr std::uint16_t kMacroAreaMarker = 0x55AA;
inline constexpr std::size_t kMacroAreaHeaderSize = 16;
inline constexpr std::size_t kMacroStepSize = 4;
inline constexpr std::size_t kMacroAreaRecordHeaderSize = 4;
inline constexpr std::uint32_t kMaxStepDelayUnits = 0x0FFF; // tens of milliseconds

// Step types (bits 12-14 of the step word).
inline constexpr std::uint8_t kStepNone = 0;
inline constexpr std::uint8_t kStepPointer = 1;
inline constexpr std::uint8_t kStepKeyboard = 2;
inline constexpr std::uint8_t kStepConsumer = 3;
inline constexpr std::uint8_t kStepSystem = 4;

struct MacroAreaSizes {
    std::uint64_t minimum = 0; // without names: 16 + 2n + sum(4 s + 4)
    std::uint64_t full = 0;    // with names: minimum + sum(2 x name length)
};
MacroAreaSizes MacroAreaSizesOf(std::span<const model::MacroRecord> library);
// The same from the step count and name length of each macro, for callers that hold the steps elsewhere (the
// editor's current macro lives in its step rows until it is stored).
struct MacroShape {
    std::size_t steps = 0;
    std::size_t nameLength = 0; // UTF-16 units without the terminator
};
MacroAreaSizes MacroAreaSizesOfShapes(std::span<const MacroShape> library);

// One step as sent: delay cut to 12 bits of tens of milliseconds, type and payload from the key's usage (keyboard
// keys [2, device code] or [1, modifier bit], consumer keys as keyboard keys with their device code, system keys
// [usage, 0], pointer actions [1, mask] / [5, 1 / 0xFF], anything else type 0 with [0, 0]), press bit.
std::array<std::uint8_t, kMacroStepSize> EncodeMacroStep(const model::MacroAction& step);
// The step read back: delay in milliseconds, the key of [type, payload] (no key for a type above 4), press (bit
// 15 set) or release.
model::MacroAction DecodeMacroStep(std::span<const std::uint8_t, kMacroStepSize> bytes);

// The area of a library, with or without the names. nullopt when it would not fit the 16-bit size and offset
// fields (the keyboard's capacity is far below that).
std::optional<std::vector<std::uint8_t>> BuildMacroArea(std::span<const model::MacroRecord> library, bool withNames);

// What the decoder left out of an area read from the keyboard.
struct MacroAreaDecodeNotes {
    bool marked = false;             // the area began with the marker (else it was taken as empty)
    std::size_t announcedMacros = 0; // the count word
    std::size_t droppedMacros = 0;   // announced macros that were not decoded
    std::size_t truncatedMacros = 0; // macros kept with fewer steps than announced
    std::size_t unnamedMacros = 0;   // macros whose name did not fit and that got a default name
};

struct DecodedMacroArea {
    std::vector<model::MacroRecord> macros; // ids 1, 2, ... in area order, fresh flag 0
    MacroAreaDecodeNotes notes;
};

// Decodes an area read from the keyboard, never reading outside `bytes` nor past the area's size word:
// - without the marker (or with fewer than 16 bytes) the area is empty;
// - the macros are those whose offset lies in the area and whose offset and 4-byte record header fit; decoding
//   stops at the first macro that does not (later macros would change position), and after `maxMacros`;
// - a macro whose steps do not all fit keeps the steps that fit (at most 4000) and gets a default name;
// - a name that does not fit after complete steps, and a zero name length, give the default name: `namePrefix`
//   followed by the macro's number (position + 1).
DecodedMacroArea DecodeMacroArea(std::span<const std::uint8_t> bytes, std::u16string_view namePrefix,
                                 std::size_t maxMacros = model::kMaxMacros);

} // namespace keyvane::model
