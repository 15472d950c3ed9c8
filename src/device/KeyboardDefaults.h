#pragma once

// What the keyboard reported about itself at the last connection: its factory key table (up to 512 bytes) and
// its device information block (active profile, macro capacity, lighting modes). One record per process, filled
// by whoever handles the connection (the presence monitor in the desktop program, the command-line tool's own
// read) and read by Apply, read-back and the tools. Every member is safe to use from any thread.

#include "device/DeviceInfo.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

namespace keyvane::i18n {
class Prompts;
}

namespace keyvane::device {

class CommandLink;

inline constexpr std::size_t kDefaultKeyTableBytes = 512;
inline constexpr std::size_t kBuiltInKeyTableSize = 378; // 126 positions, before any keyboard has connected

using DefaultKeyTable = std::array<std::uint8_t, kDefaultKeyTableBytes>;

class KeyboardDefaults {
public:
    // The built-in table (126 positions, all [0,0,0]: nothing is known about a keyboard that has not connected,
    // so no position is rewritten until one has), no device information and a capacity of 0.
    KeyboardDefaults() = default;

    // Keeps the first 512 bytes of `table` (the rest of the buffer becomes zero).
    void SetDefaultKeyTable(std::span<const std::uint8_t> table);
    DefaultKeyTable Table() const;
    // True once a table has been set: until then the built-in table names no key, and a key table built from it
    // would disable every key of the keyboard.
    bool HasKeyboardTable() const;

    // Keeps the block and the macro capacity it reports.
    void SetDeviceInfo(const DeviceInfoBlock& block);
    std::optional<DeviceInfoBlock> DeviceInfo() const;
    // Macro memory in bytes (device information byte 11 x 128); 0 until a block was read.
    int MacroCapacity() const;
    // A capacity in bytes that no block reported (a negative value counts as 0).
    void SetMacroCapacity(int bytes);

    // Forgets everything (the keyboard was removed).
    void Clear();

private:
    mutable std::mutex m_lock;
    DefaultKeyTable m_table{};
    bool m_fromKeyboard = false;
    std::optional<DeviceInfoBlock> m_info;
    int m_capacity = 0;
};

// The reads of a connection: the factory key table (on failure MAIN_DEFAULT_MATRIX_PROMPT is shown and the
// previous table stays) and the device information block (on failure the previous block stays). Returns true
// when both reads succeeded.
bool ReadKeyboardDefaults(CommandLink& link, KeyboardDefaults& defaults, i18n::Prompts& prompts);

} // namespace keyvane::device
