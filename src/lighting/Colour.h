#pragma once

#include <cstdint>

namespace keyvane::lighting {

// A colour as the program passes it around: 0x00BBGGRR, red in the low byte, top byte 0.
// On the keyboard the same colour is the three bytes red, green, blue.
using Colour = std::uint32_t;

constexpr Colour MakeColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return static_cast<Colour>(red) | (static_cast<Colour>(green) << 8) | (static_cast<Colour>(blue) << 16);
}

constexpr std::uint8_t Red(Colour c)
{
    return static_cast<std::uint8_t>(c & 0xFF);
}
constexpr std::uint8_t Green(Colour c)
{
    return static_cast<std::uint8_t>((c >> 8) & 0xFF);
}
constexpr std::uint8_t Blue(Colour c)
{
    return static_cast<std::uint8_t>((c >> 16) & 0xFF);
}

// Each component becomes floor(component * level / 255).
constexpr Colour ScaleColour(Colour c, std::uint8_t level)
{
    return MakeColour(static_cast<std::uint8_t>(Red(c) * level / 255),
                      static_cast<std::uint8_t>(Green(c) * level / 255),
                      static_cast<std::uint8_t>(Blue(c) * level / 255));
}

inline constexpr Colour kWhite = 0xFFFFFF;
inline constexpr Colour kRed = 0x0000FF;
inline constexpr Colour kBlack = 0x000000;

} // namespace keyvane::lighting
