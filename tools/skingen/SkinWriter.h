#pragma once

// Writes the complete skin folder: the three layout files and every picture they and the program name.

#include "skingen/SkinDescription.h"

#include <QString>
#include <QStringList>

namespace keyvane::skingen {

// Writes into `folder` (created when missing). Returns the files that could not be written; empty on success.
QStringList WriteSkinFolder(const SkinDescription& skins, const QString& folder);

// The text of one layout file.
QString LayoutFileText(const WindowSkin& window);

} // namespace keyvane::skingen
