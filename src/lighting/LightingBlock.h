#pragma once

#include "device/DeviceInfo.h"

#include <array>
#include <cstdint>

namespace keyvane::lighting {

// One profile's lighting settings on the keyboard: 42 bytes at address 42 * profile of the lighting area.
// Only the fields below carry meaning for the program; every change writes just the bytes it concerns,
// so the others keep whatever the keyboard holds.
inline constexpr int kLightingBlockSize = 42;
using device::kProfileCount;
inline constexpr int kLightingReadSize = 56;

using LightingBlock = std::array<std::uint8_t, kLightingBlockSize>;

namespace block {
inline constexpr int kMode = 0;
inline constexpr int kBrightness = 1;
inline constexpr int kSpeed = 2;
inline constexpr int kDirection = 3;
inline constexpr int kColourful = 4;
inline constexpr int kRed = 5;
inline constexpr int kGreen = 6;
inline constexpr int kBlue = 7;
inline constexpr int kReportRate = 15;
inline constexpr int kPalette = 17;
} // namespace block

constexpr int LightingAddress(int profile, int offset)
{
    return kLightingBlockSize * profile + offset;
}

// Where the device information block lists the lighting modes the keyboard offers, and how many slots it has.
inline constexpr int kInfoModeList = static_cast<int>(device::kModeListOffset);
inline constexpr int kModeListSize = static_cast<int>(device::kDeviceInfoSize - device::kModeListOffset);

// Values of the direction byte.
inline constexpr std::uint8_t kDirectionForward = 255;
inline constexpr std::uint8_t kDirectionBackward = 0;

} // namespace keyvane::lighting
