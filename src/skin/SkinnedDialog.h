#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QRegion>

#include <string_view>

#include "skin/SkinLayout.h"
#include "skin/SkinPictures.h"
#include "skin/StatePictures.h"

namespace keyvane::skin {

class ImageButton;

// The base of the skinned windows: frameless, sized by its background picture, shaped by its mask picture,
// painting nothing but the background, and dragged from any point. Each window names its layout file, calls
// LoadSkin() during its set-up and places its controls with the layout's rectangles.
class SkinnedDialog : public QDialog {
    Q_OBJECT
public:
    explicit SkinnedDialog(QWidget* parent = nullptr);

    // The layout file; read at once.
    void SetLayoutFile(const QString& path);
    const SkinLayout& Layout() const { return m_layout; }

    // Loads the background (SCREEN/Main) and mask (SCREEN/Mask) pictures, sizes the window to the background
    // and shapes it by the mask. Without a background the window keeps its size; without a mask it stays
    // rectangular. A mask of other dimensions than the background is used where the two overlap: mask pixels
    // beyond the window are dropped and the part of the window the mask does not cover is outside the shape.
    void LoadSkin();
    bool IsBusy() const { return m_busy; }

    const QImage& Background() const { return m_background; }
    // The shape built from the mask (empty when the mask is entirely white); HasShape() is false without a mask.
    const QRegion& Shape() const { return m_shape; }
    bool HasShape() const { return m_hasShape; }

    // Moves and sizes `widget` to the layout rectangle of `key` and returns the rectangle.
    QRect Place(QWidget* widget, std::string_view key) const;
    // Places the button, gives it the area of each state picture that lies under it, and disables it when the
    // skin puts it at (1, 1).
    QRect PlaceAndSkin(ImageButton* button, std::string_view key, const StatePictures& pictures) const;
    // Moves `widget` to the position of `key`, keeping its size, and repaints it.
    QRect MoveOnly(QWidget* widget, std::string_view key) const;

    // Whether the window system shows the window's shape only through its transparency. X11 cuts a window to its
    // mask; a Wayland compositor takes the mask only as the area that receives the pointer, so there the window
    // has an alpha channel and stays transparent outside the mask.
    static bool ShapedByTransparency();

    // The window's picture cache, shared by the pictures its controls use.
    SkinPictures& Pictures() { return m_pictures; }
    // A picture of the skin folder by file name, through the cache.
    QImage SkinPicture(const QString& fileName);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    // Starts the window system's move of the window; false when the platform cannot.
    virtual bool StartMove();

private:
    SkinLayout m_layout;
    SkinPictures m_pictures;
    QImage m_background;
    QRegion m_shape;
    bool m_hasShape = false;
    bool m_busy = false;
};

} // namespace keyvane::skin
