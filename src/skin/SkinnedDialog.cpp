#include "skin/SkinnedDialog.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

#include "skin/ImageButton.h"
#include "skin/MaskRegion.h"

namespace keyvane::skin {

bool SkinnedDialog::ShapedByTransparency()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

SkinnedDialog::SkinnedDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // The background picture covers the window; nothing else needs to be painted beneath it.
    setAttribute(Qt::WA_NoSystemBackground, true);
    // Set before the window exists: its buffer is chosen with an alpha channel then or never.
    if (ShapedByTransparency())
        setAttribute(Qt::WA_TranslucentBackground, true);
}

void SkinnedDialog::SetLayoutFile(const QString& path)
{
    m_layout = SkinLayout(path);
}

void SkinnedDialog::LoadSkin()
{
    m_busy = true;
    m_background = m_pictures.Get(m_layout.PicturePath(m_layout.Screen("Main")));
    // The mask is needed only to make the shape: read without keeping it.
    const QImage mask = SkinPictures::Read(m_layout.PicturePath(m_layout.Screen("Mask")));
    if (!m_background.isNull())
        resize(m_background.size());
    setAttribute(Qt::WA_NoSystemBackground, !m_background.isNull());

    m_hasShape = !mask.isNull();
    if (m_hasShape) {
        m_shape = RegionFromMask(mask, size());
        // An empty mask would remove the shape; a region outside the window hides all of it instead.
        setMask(m_shape.isEmpty() ? QRegion(-1, -1, 1, 1) : m_shape);
    } else {
        m_shape = QRegion();
        clearMask();
    }
    update();
    m_busy = false;
}

QRect SkinnedDialog::Place(QWidget* widget, std::string_view key) const
{
    const QRect rect = m_layout.Rect(key);
    if (widget)
        widget->setGeometry(rect.x(), rect.y(), std::max(0, rect.width()), std::max(0, rect.height()));
    return rect;
}

QRect SkinnedDialog::PlaceAndSkin(ImageButton* button, std::string_view key, const StatePictures& pictures) const
{
    const QRect rect = Place(button, key);
    if (button) {
        button->SetPicturesWithoutOffset(CutOut(pictures, rect));
        if (SkinLayout::IsHiddenPlacement(rect))
            button->setEnabled(false);
    }
    return rect;
}

QRect SkinnedDialog::MoveOnly(QWidget* widget, std::string_view key) const
{
    const QRect rect = m_layout.Rect(key);
    if (widget) {
        widget->move(rect.topLeft());
        widget->update();
    }
    return rect;
}

QImage SkinnedDialog::SkinPicture(const QString& fileName)
{
    return m_pictures.Get(m_layout.PicturePath(fileName));
}

void SkinnedDialog::paintEvent(QPaintEvent* event)
{
    if (m_background.isNull())
        return;
    // Copying only the areas to repaint, one rectangle at a time, is far cheaper than drawing the whole picture
    // through a clip of many rectangles when many small controls change at once.
    QRegion region = event->region();
    // Where the shape is only transparency, the picture outside the mask must stay unpainted.
    if (m_hasShape && testAttribute(Qt::WA_TranslucentBackground))
        region &= m_shape;
    QPainter painter(this);
    for (const QRect& area : region)
        painter.drawImage(area.topLeft(), m_background, area);
}

void SkinnedDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        StartMove();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

bool SkinnedDialog::StartMove()
{
    QWindow* handle = window()->windowHandle();
    return handle && handle->startSystemMove();
}

} // namespace keyvane::skin
