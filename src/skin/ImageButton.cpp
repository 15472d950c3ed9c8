/*
 * Paints a button from state pictures, from a two-picture colour state or as a solid colour frame,
 * then draws its text, an optional after-draw callback and a focus outline. The setters store into
 * members and call update() unless told not to. paintEvent picks the face with CurrentFace and
 * PictureOf, while the enter, leave and change events keep m_over and the pressed state in step,
 * so the face follows the mouse and the enabled state.
 */
#include "skin/ImageButton.h"

#include <QEnterEvent>
#include <QEvent>
#include <QPainter>
#include <QPen>

#include "skin/MaskRegion.h"

namespace keyvane::skin {

ImageButton::ImageButton(QWidget* parent) : QAbstractButton(parent)
{
    QFont font(QString::fromLatin1(kDefaultFontFace));
    font.setPointSize(kDefaultFontSize);
    setFont(font);
    m_textColours.fill(QColor(0, 0, 0));
    setAttribute(Qt::WA_Hover, false);
    setMouseTracking(false);
}

void ImageButton::SetPictures(QPoint offset, const StatePictures& pictures, bool redraw)
{
    m_pictures = pictures;
    m_offset = offset;
    m_over = false;
    // Clearing over and pressed makes a new picture set start from its normal face rather than
    // from a state left over from the old one.
    setDown(false);
    if (redraw)
        update();
}

void ImageButton::SetPicturesWithoutOffset(const StatePictures& pictures, bool redraw)
{
    SetPictures(QPoint(0, 0), pictures, redraw);
}

void ImageButton::SetColourStatePictures(const QImage& flagClear, const QImage& flagSet, bool colourState,
                                         bool lightFlag, bool redraw)
{
    m_colourClear = flagClear;
    m_colourSet = flagSet;
    m_colourState = colourState;
    m_lightFlag = lightFlag;
    if (redraw)
        update();
}

void ImageButton::SetColour(const QColor& colour, int level, bool on, bool redraw)
{
    m_frameColour = colour;
    // Only an active frame is capped: level 150 with on true stores 100, and with on false it
    // stays 150.
    m_colourLevel = on && level > 100 ? 100 : level;
    m_colourFrameOn = on;
    if (redraw)
        update();
}

void ImageButton::SetChecked(bool checked, bool redraw)
{
    m_checked = checked;
    if (redraw)
        update();
}

void ImageButton::SetTextStyle(bool bold, int pointSize, const QString& face,
                               const std::array<QColor, kTextStateCount>& colours)
{
    m_bold = bold;
    QFont font(face);
    // A point size of zero or less keeps the face's default size.
    if (pointSize > 0)
        font.setPointSize(pointSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    setFont(font);
    m_textColours = colours;
    update();
}

void ImageButton::SetShape(const QImage& mask)
{
    const QRegion shape = RegionFromMask(mask);
    // An empty region, from a null or all-white mask, removes any shape instead of making the
    // button invisible.
    if (shape.isEmpty())
        clearMask();
    else
        setMask(shape);
}

ImageButton::Face ImageButton::CurrentFace() const
{
    // Disabled wins over everything and the colour state over mouse states, so a key showing its
    // colour ignores hover and press in its picture.
    if (!isEnabled())
        return Face::Disabled;
    if (m_colourState)
        return Face::ColourState;
    if (isDown())
        return Face::Pressed;
    if (m_over)
        return Face::Over;
    if (m_checked)
        return Face::Checked;
    return Face::Normal;
}

QImage ImageButton::PictureOf(Face face) const
{
    switch (face) {
    case Face::Disabled:
        return m_pictures.disabled;
    case Face::ColourState:
        return m_lightFlag ? m_colourSet : m_colourClear;
    case Face::Pressed:
        return m_pictures.pressed;
    case Face::Over:
        return m_pictures.over;
    case Face::Checked:
        return m_pictures.checked;
    case Face::Normal:
        break;
    }
    return m_pictures.normal;
}

QSize ImageButton::sizeHint() const
{
    return size().isValid() ? size() : QSize(1, 1);
}

void ImageButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Face face = CurrentFace();
    const int w = width();
    const int h = height();
    if (m_colourFrameOn) {
        // A hollow frame two pixels wide from (1, 1) to (width - 1, height - 1).
        // Drawn as four strips: the preview recolours a hundred of these twenty times a second.
        const QRect outer(1, 1, w - 2, h - 2);
        // Example: a 20×10 button gives outer (1,1,18,8) and inner (3,3,14,4), and the strips
        // cover rows 1–2 and 7–8 and columns 1–2 and 17–18. When inner is empty, as for a button 5
        // wide, the whole outer rectangle is filled.
        if (outer.width() > 0 && outer.height() > 0) {
            const QRect inner = outer.adjusted(2, 2, -2, -2);
            if (inner.width() > 0 && inner.height() > 0) {
                painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), 2), m_frameColour);
                painter.fillRect(QRect(outer.left(), inner.bottom() + 1, outer.width(), 2), m_frameColour);
                painter.fillRect(QRect(outer.left(), inner.top(), 2, inner.height()), m_frameColour);
                painter.fillRect(QRect(inner.right() + 1, inner.top(), 2, inner.height()), m_frameColour);
            } else {
                painter.fillRect(outer, m_frameColour);
            }
        }
    } else {
        const QImage picture = PictureOf(face);
        // The button's pixel (0, 0) shows the picture's pixel at the offset, so the button lines up with the
        // window's background; only the part of the area that lies inside the picture is drawn.
        const QRect source = QRect(m_offset, size()).intersected(picture.rect());
        if (!picture.isNull() && !source.isEmpty())
            painter.drawImage(source.topLeft() - m_offset, picture, source);
    }

    const QString label = text();
    if (!label.isEmpty()) {
        // Text colour follows the face order without the colour state, so a key in colour state
        // still shows hover and press in its text.
        TextState state = kTextNormal;
        if (!isEnabled())
            state = kTextDisabled;
        else if (isDown())
            state = kTextPressed;
        else if (m_over)
            state = kTextOver;
        else if (m_checked)
            state = kTextChecked;
        painter.setPen(m_textColours[state]);
        painter.setFont(font());
        // Bold text is always centred, whatever alignment was set.
        const Qt::Alignment alignment = m_bold ? Qt::Alignment(Qt::AlignCenter) : m_alignment;
        painter.drawText(rect().marginsRemoved(m_textMargins), static_cast<int>(alignment) | Qt::TextSingleLine, label);
    }

    // The callback draws on the same painter after the picture and text and before the focus
    // outline, so the outline stays on top.
    if (m_afterDraw)
        m_afterDraw(*this, painter, face == Face::Normal);

    // Keyboard focus is always visible: an orange outline inside the button's edge.
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(kFocusColour, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    }
}

void ImageButton::enterEvent(QEnterEvent* event)
{
    m_over = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event)
{
    m_over = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ImageButton::changeEvent(QEvent* event)
{
    // Dropping the over and pressed states on disable keeps a re-enabled button from showing a
    // stale face.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        m_over = false;
        setDown(false);
    }
    QAbstractButton::changeEvent(event);
}

} // namespace keyvane::skin
