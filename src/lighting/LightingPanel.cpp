/*
 * Maps panel values to the picture file names the lighting panel shows. Each lookup range-checks
 * its input and returns an empty view when the value falls outside its table, so callers can test
 * for empty.
 */
#include "lighting/LightingPanel.h"

namespace keyvane::lighting::pictures {

namespace {
constexpr std::array<std::string_view, 10> kSlider{"0.bmp", "1.bmp", "2.bmp", "3.bmp", "4.bmp",
                                                   "5.bmp", "6.bmp", "7.bmp", "8.bmp", "9.bmp"};
constexpr std::array<std::string_view, 4> kPalette{"hong.bmp", "huang.bmp", "lv.bmp", "lan.bmp"};
constexpr std::array<std::string_view, 4> kPaletteSelected{"hongok.bmp", "huangok.bmp", "lvok.bmp", "lanok.bmp"};
constexpr std::array<std::string_view, 8> kPresets{"Color1.bmp", "Color2.bmp", "Color3.bmp", "Color4.bmp",
                                                   "Color5.bmp", "Color6.bmp", "Color7.bmp", "Color8.bmp"};
} // namespace

// Ten pictures shared by both sliders; with the header's mapping, speed position 2 reads index 7,
// "7.bmp", while index 10 or -1 gives an empty view.
std::string_view SliderPicture(int index)
{
    if (index < 0 || index >= static_cast<int>(kSlider.size()))
        return {};
    return kSlider[static_cast<std::size_t>(index)];
}

std::string_view TogglePicture(bool on)
{
    return on ? "sjsdown.bmp" : "sjsup.bmp";
}

// Choice 0..3 picks the same slot in both arrays; `selected` only switches which array is read.
std::string_view PalettePicture(int choice, bool selected)
{
    if (choice < 0 || choice > 3)
        return {};
    return selected ? kPaletteSelected[static_cast<std::size_t>(choice)] : kPalette[static_cast<std::size_t>(choice)];
}

// Presets are numbered from 1, as in the controller's kPresets, so preset 3 reads slot 2,
// "Color3.bmp".
std::string_view PresetPicture(int preset)
{
    if (preset < 1 || preset > 8)
        return {};
    return kPresets[static_cast<std::size_t>(preset - 1)];
}

} // namespace keyvane::lighting::pictures
