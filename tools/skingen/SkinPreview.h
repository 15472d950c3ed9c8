#pragma once

// Composes what the skinned windows look like from the files of a written skin folder: each control cut from
// the picture of a chosen state, the lighting bitmaps in their places and grey stand-ins for the controls the
// program draws itself. For looking at the skins, not used by the program.

#include "skingen/SkinDescription.h"

#include <QString>

namespace keyvane::skingen {

// Writes preview_main.png, preview_profile.png and preview_composite.png into `outputFolder`. False when a
// preview could not be written.
bool WritePreviews(const SkinDescription& skins, const QString& skinFolder, const QString& outputFolder);

} // namespace keyvane::skingen
