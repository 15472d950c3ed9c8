#include "editor/EditorPlacement.h"

#include <algorithm>

namespace keyvane::editor {

QPoint EditorPosition(const QRect& screen, const QRect& key, const QSize& dialog, bool macroOnly)
{
    const int w = dialog.width();
    const int h = dialog.height();
    if (macroOnly)
        return {screen.x() + (screen.width() - w) / 2, screen.y() + (screen.height() - h) / 2};

    // Edges as exclusive coordinates: the dialog starts where the key ends.
    const int keyLeft = key.x();
    const int keyTop = key.y();
    const int keyRight = key.x() + key.width();
    const int keyBottom = key.y() + key.height();
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();

    const bool roomRight = screenRight - keyRight >= w;
    const bool roomLeft = keyLeft - screen.x() >= w;
    const bool roomBelow = screenBottom - keyBottom >= h;
    const bool roomAbove = keyTop - screen.y() >= h;
    if (roomRight && roomBelow)
        return {keyRight, keyBottom};
    if (roomRight && roomAbove)
        return {keyRight, keyTop - h};
    if (roomLeft && roomBelow)
        return {keyLeft - w, keyBottom};
    if (roomLeft && roomAbove)
        return {keyLeft - w, keyTop - h};
    // No corner has room (a small screen): below right, pulled back as far as needed to stay on the screen.
    const int x = std::max(screen.x(), std::min(keyRight, screenRight - w));
    const int y = std::max(screen.y(), std::min(keyBottom, screenBottom - h));
    return {x, y};
}

} // namespace keyvane::editor
