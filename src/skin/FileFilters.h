#pragma once

#include <QString>

#include "i18n/TextSource.h"

namespace keyvane::skin {

// Suffix of profile files (without the dot): the default suffix of the backup dialog.
inline constexpr const char* kProfileFileSuffix = "kvp";

// The filter of the profile backup and restore dialogs in Qt's form: "Keyvane profiles (*.kvp);;All files (*)".
// The two descriptions come from the language file (FILE_FILTER_PROFILES, FILE_FILTER_ALL); a missing text
// gives the English one. Brackets and semicolons are taken out of the texts, since Qt reads the pattern from
// the brackets and splits the entries at ";;".
QString ProfileFileFilter(const i18n::TextSource& texts);

} // namespace keyvane::skin
