#pragma once

#include <QPalette>
#include <QString>

class QApplication;

namespace keyvane::skin {

// The look of the program's own widgets — message boxes, menus, Qt's file and colour dialogs, the About box,
// push buttons, edit fields, lists and tool-tips — in the colours of the skins: dark greys with the orange
// accent, and an orange outline on the control that has the keyboard focus. The skinned windows paint their
// own pictures and are not changed by it.
//
// Call once, after the QApplication exists and before any window is created. It sets the Fusion style (the
// platform's style would ignore parts of the palette), the palette and the style sheet.
void ApplyAppStyle(QApplication& app);

// The pieces ApplyAppStyle installs, for tests and for widgets made before the application style is set.
QPalette AppPalette();
QString AppStyleSheet();

// The accent colour of the skins (#FF8200).
inline constexpr unsigned kAccentRgb = 0xFF8200;

} // namespace keyvane::skin
