#pragma once

// Paints the pictures of the skins from their description: the window pictures of each state and picture set,
// the masks, Arrow.jpg, the lighting-panel bitmaps and the maker's-page mask.

#include "skingen/SkinDescription.h"

#include <QImage>

namespace keyvane::skingen {

// The window with every control of `set` drawn in `state`. Controls of other sets are left out.
QImage PaintWindow(const WindowSkin& window, PictureSet set, State state);

// The window with no control drawn: the background of a window whose controls come and go (the editor).
QImage PaintBackground(const WindowSkin& window);

// Black inside the window's shape, white (0xFFFFFF) outside.
QImage PaintMask(const WindowSkin& window);

// The arrow cells of the main window, laid out as the BUTTONINFO2 offsets say.
QImage PaintArrows(const WindowSkin& main);

QImage PaintBitmap(const Bitmap& bitmap, QSize size);

// Black mark on white, the size of the maker's-page button.
QImage PaintLogoMask(QSize size);

} // namespace keyvane::skingen
