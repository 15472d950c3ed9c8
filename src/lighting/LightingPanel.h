#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "lighting/Colour.h"
#include "lighting/ModeCatalogue.h"

namespace keyvane::lighting {

// Everything the lighting panel shows, kept up to date by LightingController. The panel widgets only copy it.
struct LightingPanel {
    std::vector<std::string> modeNames; // selector entries, in selector order
    int selectedPosition = -1;          // -1: nothing selected

    PanelGroups visible = 0; // groups to show; everything else is hidden

    DirectionLayout directionLayout{};     // layout keys the direction controls are placed from
    DirectionPictures directionPictures{}; // pictures of the two direction controls

    int brightnessPosition = 0;
    std::string_view brightnessPicture;
    int speedPosition = 0;
    std::string_view speedPicture;

    Colour colourButtonA = 0;
    Colour colourButtonB = 0;
    bool toggleAOn = false;
    bool toggleBOn = false;

    std::array<std::string_view, 4> palettePictures{};
    int reportRate = 0; // the checked report-rate button, 0..3

    std::array<std::string, 3> rgbText; // red, green, blue fields
};

namespace pictures {
// Slider pictures: brightness position p shows SliderPicture(p), speed position p shows SliderPicture(5 + p).
std::string_view SliderPicture(int index);
std::string_view TogglePicture(bool on);
std::string_view PalettePicture(int choice, bool selected);
std::string_view PresetPicture(int preset); // 1..8
} // namespace pictures

} // namespace keyvane::lighting
