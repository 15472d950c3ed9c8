#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace keyvane::lighting {

// Groups of controls on the lighting panel. The panel shows exactly the groups that VisibleGroups() names.
enum PanelGroup : std::uint32_t {
    kGroupSelector = 1u << 0, // mode selector and brightness
    kGroupSpeed = 1u << 1,
    kGroupDirection = 1u << 2,
    kGroupColourA = 1u << 3, // colour button of the static modes
    kGroupColourB = 1u << 4, // colour button of the other colour modes
    kGroupPalette = 1u << 5,
    kGroupUser = 1u << 6, // per-key colours
};
using PanelGroups = std::uint32_t;

// Which pair of pictures the two direction controls show, and what they mean.
enum class DirectionStyle : std::uint8_t {
    LeftRight,      // left = 255, right = 0
    UpDown,         // up = 255, down = 0
    SpreadConverge, // spread = 255, converge = 0
};

struct ModeInfo {
    int mode;
    PanelGroups groups;   // besides the selector group
    bool writesColourful; // selecting the mode also writes the colourful byte
    DirectionStyle direction;
    std::string_view layoutSuffix; // suffix of the direction controls' layout keys ("", "2", "3")
};

// The modes the program knows (1-18 and 20), or nullptr.
const ModeInfo* FindMode(int mode);
bool IsKnownMode(int mode);

// Groups shown for a mode: the selector group plus the mode's own; nothing at all for an unknown mode.
PanelGroups VisibleGroups(int mode);

inline constexpr int kUserMode = 20;

// Layout keys of the controls of one group; the direction group's keys depend on the mode.
std::span<const std::string_view> GroupControls(PanelGroup group);

struct DirectionLayout {
    std::string_view label;
    std::string_view left;
    std::string_view right;
};
DirectionLayout DirectionLayoutKeys(int mode);

// The pictures of the two direction controls for a mode and a direction value.
struct DirectionPictures {
    std::string_view left;
    std::string_view right;
};
DirectionPictures DirectionPicturesFor(int mode, std::uint8_t direction);

// Mode names live in section MODE of the language file under the mode number in decimal.
// Returned as a small fixed string so callers need not allocate.
struct ModeKey {
    char text[4];
    std::string_view view() const { return text; }
};
ModeKey ModeNameKey(int mode);

} // namespace keyvane::lighting
