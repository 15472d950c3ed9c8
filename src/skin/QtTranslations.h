#pragma once

#include <QString>

#include <cstdint>

class QCoreApplication;

namespace keyvane::skin {

// Loads Qt's own translations (the texts of its standard dialogs and buttons: "Save As", "File name:", "OK")
// for the program's language and installs them in `app`, replacing the ones an earlier call installed. English
// needs none. Returns true when a translation was installed. `folder` defaults to Qt's translations folder.
bool InstallQtTranslations(QCoreApplication& app, std::uint32_t languageId, const QString& folder = {});

} // namespace keyvane::skin
