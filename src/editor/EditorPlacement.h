#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace keyvane::editor {

// Where the editor goes on a screen. The macro-only form is centred. Otherwise the dialog takes the first corner
// of the clicked key where it fits whole: below right, above right, below left, above left; when none fits it
// goes below right, moved back onto the screen as far as it must. `screen` is the screen's geometry (it need not start
// at 0, 0), `key` the key button's rectangle in global coordinates.
QPoint EditorPosition(const QRect& screen, const QRect& key, const QSize& dialog, bool macroOnly);

} // namespace keyvane::editor
