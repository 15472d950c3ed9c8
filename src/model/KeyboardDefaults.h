#pragma once

// What the keyboard reports about itself at each connection and the image builder needs: its factory key table
// (up to 512 bytes) and its macro capacity in bytes. Set on the thread that handles the connection, read by
// Apply; each value lives until the next connection replaces it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace keyvane::device {
class CommandLink;
}
namespace keyvane::i18n {
class Prompts;
}

namespace keyvane::model {

inline constexpr std::size_t kDefaultKeyTableBytes = 512;
inline constexpr std::size_t kBuiltInKeyTableSize = 378; // 126 positions, before any keyboard has connected
inline constexpr int kMacroCapacityUnit = 128;           // bytes per unit of device-information byte 11
inline constexpr std::size_t kMacroCapacityByte = 11;

using DefaultKeyTable = std::array<std::uint8_t, kDefaultKeyTableBytes>;

class KeyboardDefaults {
public:
    // The built-in table (126 positions, all [0,0,0]: nothing is known about a keyboard that has not connected,
    // so no position is rewritten until one has) and a capacity of 0.
    KeyboardDefaults() = default;

    // Keeps the first 512 bytes of `table` (the rest of the buffer becomes zero).
    void SetDefaultKeyTable(std::span<const std::uint8_t> table);
    DefaultKeyTable Table() const;
    // True once a table has been set: until then the built-in table names no key, and a key table built from it
    // would disable every key of the keyboard.
    bool HasKeyboardTable() const;

    void SetMacroCapacity(int bytes);
    int MacroCapacity() const;

private:
    mutable std::mutex m_lock;
    DefaultKeyTable m_table{};
    bool m_fromKeyboard = false;
    int m_capacity = 0;
};

// The reads of a connection: the factory key table (on failure MAIN_DEFAULT_MATRIX_PROMPT is shown and the
// previous table stays) and the device-information block, whose byte 11 gives the macro capacity (on failure
// the previous capacity stays). Returns true when both reads succeeded.
bool ReadKeyboardDefaults(device::CommandLink& link, KeyboardDefaults& defaults, i18n::Prompts& prompts);

} // namespace keyvane::model
