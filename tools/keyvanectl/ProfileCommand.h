#pragma once

#include <iosfwd>
#include <optional>

namespace keyvane::ctl {

class CtlContext;

// `keyvanectl profile [N]`: prints the keyboard's active profile (1-3), or first makes profile N active.
int RunProfile(CtlContext& context, std::optional<int> profile, bool json, std::ostream& out);

} // namespace keyvane::ctl
