#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace keyvane::ctl {

class CtlContext;

// `keyvanectl lighting`: the current profile's decoded lighting and the offered modes.
int RunLightingShow(CtlContext& context, bool json, std::ostream& out);
// `keyvanectl lighting set FIELD=VALUE ...`: each change applied in the order given, as the lighting panel does.
int RunLightingSet(CtlContext& context, const std::vector<std::string>& assignments, bool json, std::ostream& out,
                   std::ostream& err);
// `keyvanectl lighting defaults`: the keyboard's lighting defaults for the current profile.
int RunLightingDefaults(CtlContext& context, bool json, std::ostream& out);
// `keyvanectl keycolours [PROFILE]`: sends the current user mode of the profile's user colour file (1..3).
int RunKeyColours(CtlContext& context, std::optional<int> profile, std::ostream& out, std::ostream& err);

} // namespace keyvane::ctl
