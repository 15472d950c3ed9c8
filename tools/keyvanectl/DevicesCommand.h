#pragma once

#include <iosfwd>

namespace keyvane::ctl {

// `keyvanectl devices`: every HID node with its ids, collections (report ids and lengths), whether its descriptor
// parsed, whether this user may open it, and which interfaces the program uses for commands and notifications.
int RunDevices(bool json, std::ostream& out, std::ostream& err);

// Says why no keyboard could be opened: "found, but this user may not open it" with the fix when that is so
// (returns kExitNoAccess), the plain "no keyboard found" otherwise (returns kExitDeviceFailure).
int ReportNoKeyboard(std::ostream& err);

} // namespace keyvane::ctl
