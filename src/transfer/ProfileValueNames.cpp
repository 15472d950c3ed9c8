/*
 * Tables of names for numbered settings, with linear lookups in both directions. Each accessor
 * returns a span over a constexpr table. NameOfValue gives the first name carrying a value, and
 * ValueOfName compares names in lower-case ASCII. DirectionNames picks its table from the
 * direction style that lighting::FindMode reports for a mode.
 */
#include "transfer/ProfileValueNames.h"

#include "lighting/ModeCatalogue.h"
#include "transfer/ProfileKeyNames.h"

#include <array>

namespace keyvane::transfer {

namespace {

// Mode 19 has no entry, so NameOfValue returns an empty name for it.
constexpr std::array kModes{
    ValueName{1, "colour wave"},     ValueName{2, "flowing wave"},    ValueName{3, "serpentine"},
    ValueName{4, "colour cycle"},    ValueName{5, "breathing"},       ValueName{6, "static"},
    ValueName{7, "reactive"},        ValueName{8, "reactive ripple"}, ValueName{9, "reactive fade"},
    ValueName{10, "sparkle"},        ValueName{11, "rainbow snake"},  ValueName{12, "rainbow rows"},
    ValueName{13, "ripple"},         ValueName{14, "demonstration"},  ValueName{15, "rain"},
    ValueName{16, "corner ripples"}, ValueName{17, "four colours"},   ValueName{18, "rotating rings"},
    ValueName{20, "per key"},
};

constexpr std::array kReportRates{
    ValueName{0, "125 Hz"},
    ValueName{1, "250 Hz"},
    ValueName{2, "500 Hz"},
    ValueName{3, "1000 Hz"},
};

constexpr std::array kFunctions{
    ValueName{0, "lighting on/off"},
    ValueName{1, "brightness up"},
    ValueName{2, "brightness down"},
    ValueName{3, "effect faster"},
    ValueName{4, "effect slower"},
    ValueName{5, "next lighting effect"},
    ValueName{6, "previous lighting effect"},
    ValueName{7, "windows key lock on/off"},
    ValueName{8, "next profile"},
    ValueName{9, "change effect direction"},
    ValueName{10, "next report rate"},
};

// The direction byte is 255 or 0; what each looks like depends on the mode's style.
constexpr std::array kLeftRight{ValueName{255, "left"}, ValueName{0, "right"}};
constexpr std::array kUpDown{ValueName{255, "up"}, ValueName{0, "down"}};
constexpr std::array kSpreadConverge{ValueName{255, "spread"}, ValueName{0, "converge"}};
// Values repeat here, so NameOfValue over this table only ever yields "left" or "right";
// ValueOfName accepts all six names.
constexpr std::array kAllDirections{ValueName{255, "left"}, ValueName{0, "right"},    ValueName{255, "up"},
                                    ValueName{0, "down"},   ValueName{255, "spread"}, ValueName{0, "converge"}};

} // namespace

std::span<const ValueName> LightingModeNames()
{
    return kModes;
}

std::span<const ValueName> ReportRateNames()
{
    return kReportRates;
}

std::span<const ValueName> KeyboardFunctionNames()
{
    return kFunctions;
}

std::span<const ValueName> DirectionNames(int mode)
{
    const lighting::ModeInfo* info = lighting::FindMode(mode);
    // An unknown mode gets an empty span, so ValueOfName finds no direction name for it.
    if (info == nullptr)
        return {};
    switch (info->direction) {
    case lighting::DirectionStyle::LeftRight:
        return kLeftRight;
    case lighting::DirectionStyle::UpDown:
        return kUpDown;
    case lighting::DirectionStyle::SpreadConverge:
        return kSpreadConverge;
    }
    // A style the switch does not list also gets an empty span.
    return {};
}

std::span<const ValueName> AllDirectionNames()
{
    return kAllDirections;
}

std::string_view NameOfValue(std::span<const ValueName> names, int value)
{
    for (const ValueName& n : names) {
        if (n.value == value)
            return n.name;
    }
    return {};
}

std::optional<int> ValueOfName(std::span<const ValueName> names, std::string_view name)
{
    // Both sides are lowered, and every entry is lowered again on each call as the scan goes
    // through the table.
    const std::string lower = LowerAscii(name);
    for (const ValueName& n : names) {
        if (LowerAscii(n.name) == lower)
            return n.value;
    }
    return std::nullopt;
}

} // namespace keyvane::transfer
