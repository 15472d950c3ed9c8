#pragma once

// The keyboard's 44-byte device information block and the facts it carries. The offsets live here and nowhere
// else.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace keyvane::device {

// On-board profiles of the keyboard, numbered 0-2 on the wire.
inline constexpr int kProfileCount = 3;

inline constexpr std::size_t kDeviceInfoSize = 44;
using DeviceInfoBlock = std::array<std::uint8_t, kDeviceInfoSize>;

inline constexpr std::size_t kActiveProfileByte = 10;
inline constexpr std::size_t kMacroCapacityByte = 11; // in units of kMacroCapacityUnit bytes
inline constexpr int kMacroCapacityUnit = 128;
inline constexpr std::size_t kModeListOffset = 12; // bytes 12-43: the lighting modes the keyboard offers

inline bool IsProfile(int profile) { return profile >= 0 && profile < kProfileCount; }

// The active profile (0-2), or nothing when the byte holds a value that names no profile.
inline std::optional<int> ActiveProfileOf(const DeviceInfoBlock& block)
{
    const int profile = block[kActiveProfileByte];
    return IsProfile(profile) ? std::optional<int>(profile) : std::nullopt;
}
inline void SetActiveProfileOf(DeviceInfoBlock& block, int profile)
{
    block[kActiveProfileByte] = static_cast<std::uint8_t>(profile);
}
inline int MacroCapacityOf(const DeviceInfoBlock& block) { return block[kMacroCapacityByte] * kMacroCapacityUnit; }
// The mode numbers of bytes 12-43 without the empty (0) slots.
std::vector<std::uint8_t> ModeListOf(const DeviceInfoBlock& block);

} // namespace keyvane::device
