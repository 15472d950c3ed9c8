#pragma once

#include "storage/PathTable.h"

namespace keyvane::storage {

// Makes sure the per-user data folder exists. When it is missing it is created (with any missing parents, mode
// 0700) and seeded with the user colour files of profiles 0, 1 and 2, each a byte copy of the template colour
// file in the skin folder (empty files when the template is missing). An existing folder is left exactly as it
// is, even when some of its files are missing. True when the folder exists afterwards.
bool EnsureUserDataFolder(const PathTable& paths);

} // namespace keyvane::storage
