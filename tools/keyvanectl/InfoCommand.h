#pragma once

#include <iosfwd>

namespace keyvane::ctl {

// `keyvanectl info`: finds the first recognised keyboard and prints its model, layout and device information.
int RunInfo(bool json, std::ostream& out, std::ostream& err);

} // namespace keyvane::ctl
