#pragma once

#include <iosfwd>

namespace keyvane::i18n {
class TextSource;
}

namespace keyvane::ctl {

// `keyvanectl keys`: every name a profile file takes for keys, multimedia keys, keyboard functions, lighting
// modes, directions and report rates (with the names the window shows, which import takes too).
int RunKeys(const i18n::TextSource& texts, bool json, std::ostream& out);

} // namespace keyvane::ctl
