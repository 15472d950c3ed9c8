#pragma once

// The lighting settings of the three profiles as readable profile files carry them: the fields of each profile's
// lighting block that have a meaning for the program. Reading takes the three blocks in one transaction; writing
// puts back just those fields (bytes 0-7, 15 and 17 of each block), so the bytes the program does not interpret
// keep what the keyboard holds.

#include "device/CommandLink.h"
#include "lighting/LightingBlock.h"

#include <array>
#include <cstdint>
#include <optional>

namespace keyvane::transfer {

struct LightingSettings {
    std::uint8_t mode = 0;
    std::uint8_t brightness = 0; // 0-4
    std::uint8_t speed = 0;      // 0-4 as stored
    std::uint8_t direction = 0;  // 0 or 255
    std::uint8_t colourful = 0;  // 0 single colour, otherwise multicolour (kept as stored)
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t reportRate = 0; // 0-3
    std::uint8_t palette = 0;    // mode 17: 0 red, 1 yellow, 2 green, 3 blue
    friend bool operator==(const LightingSettings&, const LightingSettings&) = default;
};

using ProfileLightings = std::array<std::optional<LightingSettings>, lighting::kProfileCount>;

LightingSettings LightingSettingsOf(const lighting::LightingBlock& block);

// The settings of the three profiles; nullopt when a read fails.
std::optional<std::array<LightingSettings, lighting::kProfileCount>> ReadLightingSettings(device::CommandLink& link);

// Writes the settings of every profile that has some, in one transaction. kResultSuccess when every write
// succeeded, else the result of the first that failed (the later ones are still made). Begin and End only frame
// the writes; their results are not examined.
int WriteLightingSettings(device::CommandLink& link, const ProfileLightings& settings);

} // namespace keyvane::transfer
