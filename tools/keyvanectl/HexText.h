#pragma once

#include <cstdio>
#include <string>

namespace keyvane::ctl {

// A 16-bit value as four upper-case hexadecimal digits, as USB ids and HID usages are written.
inline std::string Hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
    return text;
}

} // namespace keyvane::ctl
