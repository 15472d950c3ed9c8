#pragma once

// The names readable profile files give to numbered values: lighting modes, effect directions, report rates and
// keyboard functions. Files are written with these names; reading takes them without regard to ASCII case, and
// still takes the numbers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace keyvane::transfer {

// One named value.
struct ValueName {
    int value;
    std::string_view name;
};

// Lighting modes 1-18 and 20 ("colour wave" .. "per key").
std::span<const ValueName> LightingModeNames();
// Report-rate indexes 0-3 ("125 Hz" .. "1000 Hz").
std::span<const ValueName> ReportRateNames();
// Keyboard functions 0-10 ("lighting on/off" .. "next report rate").
std::span<const ValueName> KeyboardFunctionNames();
// Effect directions by what they look like in `mode`: left/up/spread are 255, right/down/converge 0.
std::span<const ValueName> DirectionNames(int mode);
// Every direction name, whatever the mode.
std::span<const ValueName> AllDirectionNames();

// The name of `value` in `names`; empty when it has none.
std::string_view NameOfValue(std::span<const ValueName> names, int value);
// The value `name` stands for in `names` (ASCII case ignored).
std::optional<int> ValueOfName(std::span<const ValueName> names, std::string_view name);

} // namespace keyvane::transfer
