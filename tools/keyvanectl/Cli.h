#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace keyvane::ctl {

// Exit statuses of keyvanectl.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDeviceFailure = 1; // no keyboard answered, or a device command failed
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInvalidFile = 3;
inline constexpr int kExitNoAccess = 4; // a keyboard is there, but this user may not open it

// Runs keyvanectl with `args` (without the program name), writing to `out` and `err`; returns the exit status.
int RunKeyvanectl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace keyvane::ctl
