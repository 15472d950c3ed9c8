/*
 * Holds the fixed table of known lighting modes and answers the panel's questions about one mode:
 * which control groups to show, where the direction controls sit, which pictures they show, and
 * the language-file key of its name. Every per-mode query goes through FindMode, so a mode missing
 * from kModes gets each function's fallback: no groups, the unsuffixed layout keys, and the
 * left/right pictures. The per-group lists of layout keys let a caller turn a PanelGroups mask
 * into the controls to show or hide, one flag at a time.
 */
#include "lighting/ModeCatalogue.h"

#include <array>

#include "lighting/LightingBlock.h"

namespace keyvane::lighting {

namespace {

// Shorthands for the group sets most colour modes share; the selector group is left out because
// VisibleGroups adds it to every known mode.
constexpr PanelGroups kSpeedDirB = kGroupSpeed | kGroupDirection | kGroupColourB;
constexpr PanelGroups kSpeedB = kGroupSpeed | kGroupColourB;

// One entry per known mode, 19 in all: 1 to 18 and 20, with no 19, so FindMode(19) gives nullptr
// and that mode shows no controls.
constexpr std::array<ModeInfo, 19> kModes{{
    {1, kSpeedDirB, true, DirectionStyle::LeftRight, "2"},
    {2, kSpeedDirB, true, DirectionStyle::LeftRight, "2"},
    {3, kSpeedDirB, true, DirectionStyle::LeftRight, "2"},
    {4, kGroupSpeed, false, DirectionStyle::LeftRight, ""},
    {5, kSpeedB, true, DirectionStyle::LeftRight, ""},
    {6, kGroupColourA, false, DirectionStyle::LeftRight, ""},
    {7, kSpeedB, true, DirectionStyle::LeftRight, ""},
    {8, kSpeedB, true, DirectionStyle::LeftRight, ""},
    {9, kSpeedB, true, DirectionStyle::LeftRight, ""},
    {10, kSpeedB, false, DirectionStyle::LeftRight, ""},
    {11, kGroupSpeed, false, DirectionStyle::LeftRight, ""},
    {12, kGroupSpeed | kGroupDirection, false, DirectionStyle::UpDown, "3"},
    {13, kSpeedB, true, DirectionStyle::LeftRight, ""},
    {14, kSpeedB, true, DirectionStyle::LeftRight, ""},
    {15, kSpeedB, true, DirectionStyle::LeftRight, ""},
    {16, kGroupColourA, false, DirectionStyle::LeftRight, ""},
    {17, kGroupPalette, false, DirectionStyle::LeftRight, ""},
    {18, kGroupDirection, false, DirectionStyle::SpreadConverge, ""},
    {20, kGroupUser, false, DirectionStyle::LeftRight, ""},
}};

constexpr std::array<std::string_view, 3> kSelectorControls{"CONTROL_XGcombox", "CONTROL_LightStatic",
                                                            "CONTROL_LightSlider"};
constexpr std::array<std::string_view, 2> kSpeedControls{"CONTROL_SpeedStatic", "CONTROL_SpeedSlider"};
constexpr std::array<std::string_view, 3> kDirectionControls{"CONTROL_BLFXStatic", "CONTROL_BLFXLStaPic",
                                                             "CONTROL_BLFXRStaPic"};
constexpr std::array<std::string_view, 4> kColourAControls{"CONTROL_FYYSStatic", "CONTROL_FYYSButton",
                                                           "CONTROL_FYSJSStaPic", "CONTROL_FYSJSStatic"};
constexpr std::array<std::string_view, 4> kColourBControls{"CONTROL_HXysStatic", "CONTROL_HXysButton",
                                                           "CONTROL_HXsjsStatic", "CONTROL_HXsjsStaPic"};
constexpr std::array<std::string_view, 4> kPaletteControls{"CONTROL_HONGPIC", "CONTROL_HUANGPIC", "CONTROL_LVPIC",
                                                           "CONTROL_LANPIC"};
constexpr std::array<std::string_view, 8> kUserControls{
    "CONTROL_USERysStatic", "CONTROL_USERysButton",  "CONTROL_USERjsStatic",  "CONTROL_USERjsButton",
    "CONTROL_USERgjStatic", "CONTROL_USERgjStaPic1", "CONTROL_USERgjStaPic2", "CONTROL_umCombo"};

} // namespace

// Linear search that returns the first matching entry as a pointer into static storage, valid for
// the program's whole run.
const ModeInfo* FindMode(int mode)
{
    for (const ModeInfo& info : kModes) {
        if (info.mode == mode)
            return &info;
    }
    return nullptr;
}

bool IsKnownMode(int mode)
{
    return FindMode(mode) != nullptr;
}

PanelGroups VisibleGroups(int mode)
{
    const ModeInfo* info = FindMode(mode);
    // An unknown mode yields 0 rather than the selector alone, so the whole panel is hidden; mode
    // 4 gives kGroupSelector | kGroupSpeed.
    return info ? (kGroupSelector | info->groups) : 0u;
}

std::span<const std::string_view> GroupControls(PanelGroup group)
{
    // Takes one flag, not a mask: a combined value such as kSpeedB matches no case and returns an
    // empty span, so callers must test the bits one by one.
    switch (group) {
    case kGroupSelector:
        return kSelectorControls;
    case kGroupSpeed:
        return kSpeedControls;
    case kGroupDirection:
        return kDirectionControls;
    case kGroupColourA:
        return kColourAControls;
    case kGroupColourB:
        return kColourBControls;
    case kGroupPalette:
        return kPaletteControls;
    case kGroupUser:
        return kUserControls;
    }
    return {};
}

DirectionLayout DirectionLayoutKeys(int mode)
{
    const ModeInfo* info = FindMode(mode);
    const std::string_view suffix = info ? info->layoutSuffix : std::string_view{};
    // Modes 1 to 3 carry suffix "2" and mode 12 carries "3"; every other mode, and any unknown
    // one, uses the unsuffixed keys.
    if (suffix == "2")
        return {"CONTROL_BLFXStatic2", "CONTROL_BLFXLStaPic2", "CONTROL_BLFXRStaPic2"};
    if (suffix == "3")
        return {"CONTROL_BLFXStatic3", "CONTROL_BLFXLStaPic3", "CONTROL_BLFXRStaPic3"};
    return {"CONTROL_BLFXStatic", "CONTROL_BLFXLStaPic", "CONTROL_BLFXRStaPic"};
}

DirectionPictures DirectionPicturesFor(int mode, std::uint8_t direction)
{
    // Any non-zero value counts as the first direction, as it does for the keyboard.
    const bool first = direction != kDirectionBackward;
    const ModeInfo* info = FindMode(mode);
    // Unknown modes fall back to the left/right picture pair.
    const DirectionStyle style = info ? info->direction : DirectionStyle::LeftRight;
    switch (style) {
    case DirectionStyle::SpreadConverge:
        return first ? DirectionPictures{"kuosandown.bmp", "julong.bmp"}
                     : DirectionPictures{"kuosan.bmp", "julongdown.bmp"};
    case DirectionStyle::UpDown:
        return first ? DirectionPictures{"updown.bmp", "downup.bmp"} : DirectionPictures{"upup.bmp", "downdown.bmp"};
    case DirectionStyle::LeftRight:
        break;
    }
    return first ? DirectionPictures{"leftdown.bmp", "rightup.bmp"} : DirectionPictures{"leftup.bmp", "rightdown.bmp"};
}

ModeKey ModeNameKey(int mode)
{
    ModeKey key{};
    // Values outside 0..255 become "0", so at most three digits plus the terminator fill the
    // four-char buffer.
    if (mode < 0 || mode > 255)
        mode = 0;
    int n = 0;
    // Digits are written most significant first with no leading zeros: 17 writes '1' then '7', and
    // 105 writes '1', '0', '5'.
    if (mode >= 100)
        key.text[n++] = static_cast<char>('0' + mode / 100);
    if (mode >= 10)
        key.text[n++] = static_cast<char>('0' + mode / 10 % 10);
    key.text[n++] = static_cast<char>('0' + mode % 10);
    key.text[n] = '\0';
    return key;
}

} // namespace keyvane::lighting
