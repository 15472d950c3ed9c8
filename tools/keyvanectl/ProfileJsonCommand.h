#pragma once

#include <filesystem>
#include <iosfwd>

namespace keyvane::ctl {

class CtlContext;

// `keyvanectl export FILE.json`: reads the keyboard's key tables, macros and the lighting of its three profiles
// and writes them as a readable profile file.
int RunExport(CtlContext& context, const std::filesystem::path& file, bool json, std::ostream& out);
// `keyvanectl import FILE.json`: checks the whole file and reports every problem with its JSON path (nothing is
// changed then, exit 3; with `json` the problems are also printed as one object); otherwise restores its
// configuration as `restore` does and writes its lighting.
int RunImport(CtlContext& context, const std::filesystem::path& file, bool json, std::ostream& out);

} // namespace keyvane::ctl
