#pragma once

// One assignment record: what a key or G-key of one profile does. 16 bytes, little-endian, in the assignment
// table of a ConfigBlock and byte for byte in profile files.

#include "model/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace keyvane::model {

// Assignment kinds (the record's first word).
inline constexpr std::uint16_t kKindDefault = 0;          // the key keeps the keyboard's own function
inline constexpr std::uint16_t kKindDisabled = 1;         // the key does nothing
inline constexpr std::uint16_t kKindSingleKey = 2;        // value: KeyCode of the target key
inline constexpr std::uint16_t kKindLaunchProgram = 3;    // text: the program's path; value: text offset in files
inline constexpr std::uint16_t kKindPlayMacro = 4;        // value: macro id; aux: loop count when set by the editor
inline constexpr std::uint16_t kKindStopMacro = 5;        // stops the macro that is playing
inline constexpr std::uint16_t kKindTextBlock = 6;        // text: the text; value: text offset in files
inline constexpr std::uint16_t kKindMultimedia = 7;       // value: entry of the multimedia list (0-17)
inline constexpr std::uint16_t kKindKeyboardFunction = 8; // value: keyboard function (0-10)

// Kinds whose records carry a text in the text table.
constexpr bool KindHasText(std::uint16_t kind)
{
    return kind == kKindLaunchProgram || kind == kKindTextBlock;
}

struct KeyAssignment {
    static constexpr std::size_t kSize = 16;

    std::uint16_t kind = kKindDefault;
    std::uint16_t aux = 0;   // G-key tag in the G-key slots, or a macro's loop count
    std::uint32_t value = 0; // meaning depends on the kind
    std::uint32_t light = 0; // per-button light flag (indexed by button position, not by slot), 0 or 1
    std::uint32_t reserved = 0;

    friend bool operator==(const KeyAssignment&, const KeyAssignment&) = default;

    void WriteTo(std::span<std::uint8_t, kSize> out) const
    {
        StoreLe16(out.data(), kind);
        StoreLe16(out.data() + 2, aux);
        StoreLe32(out.data() + 4, value);
        StoreLe32(out.data() + 8, light);
        StoreLe32(out.data() + 12, reserved);
    }

    static KeyAssignment ReadFrom(std::span<const std::uint8_t, kSize> in)
    {
        KeyAssignment record;
        record.kind = LoadLe16(in.data());
        record.aux = LoadLe16(in.data() + 2);
        record.value = LoadLe32(in.data() + 4);
        record.light = LoadLe32(in.data() + 8);
        record.reserved = LoadLe32(in.data() + 12);
        return record;
    }
};

} // namespace keyvane::model
