#pragma once

#include <array>
#include <cstdint>

namespace keyvane::lighting {

// The buttons that show lights in the keyboard view: the 105 key buttons in their fixed order, then the nine
// G-keys, then Fn, each with its place in the keyboard's per-key colour area.
struct LightButton {
    std::uint16_t control;
    std::uint8_t colourSlot;
};

inline constexpr int kKeyButtonCount = 105;
inline constexpr int kGKeyCount = 9;
inline constexpr int kLightButtonCount = kKeyButtonCount + kGKeyCount + 1;
inline constexpr int kFirstGKeyIndex = kKeyButtonCount;
inline constexpr int kFnIndex = kKeyButtonCount + kGKeyCount;

inline constexpr std::uint16_t kRightWinButton = 1087;
inline constexpr std::array<std::uint16_t, kGKeyCount> kGKeyButtons{1000, 1001, 1002, 1003, 1004,
                                                                    1140, 1141, 1142, 1143};
// Right Win's slot lies outside the keyboard's colour area.
inline constexpr std::uint8_t kOutsideColourSlot = 255;

using LightButtonList = std::array<LightButton, kLightButtonCount>;
const LightButtonList& LightButtons();

// Index of a control in LightButtons(), or -1 when it shows no light.
int LightButtonIndex(int control);

constexpr bool IsGKeyIndex(int index)
{
    return index >= kFirstGKeyIndex && index < kFnIndex;
}

} // namespace keyvane::lighting
