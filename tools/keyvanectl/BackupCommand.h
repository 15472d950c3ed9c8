#pragma once

#include <filesystem>
#include <iosfwd>

namespace keyvane::ctl {

class CtlContext;

// `keyvanectl backup FILE`: reads the keyboard's key tables and macro area into a profile file.
int RunBackup(CtlContext& context, const std::filesystem::path& file, bool json, std::ostream& out);
// `keyvanectl restore FILE`: checks and loads a profile file, saves it as the per-user profile file when that
// exists, and sends all three profiles with the macro library to the keyboard.
int RunRestore(CtlContext& context, const std::filesystem::path& file, bool json, std::ostream& out);

} // namespace keyvane::ctl
