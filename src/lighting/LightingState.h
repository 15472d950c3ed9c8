#pragma once

#include <array>
#include <cstdint>

#include "lighting/Colour.h"
#include "lighting/LightingBlock.h"

namespace keyvane::lighting {

// The host's picture of the keyboard's lighting: the three blocks as last read (with the host's writes since),
// and the decoded fields of the current profile's block as the user has changed them since.
struct LightingState {
    std::array<LightingBlock, kProfileCount> blocks{};
    // Modes offered by the keyboard, as last read from the device information block (0 = empty entry).
    std::array<std::uint8_t, kModeListSize> deviceModes{};

    int currentProfile = 0;
    int mode = 0;
    std::uint8_t brightness = 0;
    std::uint8_t speed = 0;
    std::uint8_t direction = 0;
    std::uint8_t colourful = 0; // 0 single colour, 1 multicolour
    Colour loadedColour = 0;    // as read from the keyboard
    Colour colour = 0;          // the user colour the effects use
    Colour colourA = 0;         // shown by the colour button of modes 6 and 16
    Colour colourB = 0;         // shown by the colour button of the other colour modes
    std::uint8_t reportRate = 0;
    std::uint8_t palette = 0; // mode 17's colour choice

    // The keyboard view's lighting switch (persisted as KEYCOLOR/DengCheck).
    bool lightingView = false;

    // Grows by one on every mode selection; the preview restarts its effects when it changes.
    std::uint32_t modeGeneration = 0;

    bool OffersMode(int m) const
    {
        for (std::uint8_t entry : deviceModes) {
            if (entry != 0 && entry == m)
                return true;
        }
        return false;
    }
};

} // namespace keyvane::lighting
