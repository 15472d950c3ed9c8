/*
 * A text label drawn as a single line in its own colour over a translucent background; each setter
 * stores its value and schedules a repaint.
 */
#include "skin/ColouredLabel.h"

#include <QPainter>

namespace keyvane::skin {

ColouredLabel::ColouredLabel(QWidget* parent) : QWidget(parent)
{
    // Translucent, and no auto-filled background, so the parent's skin shows around the text.
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAutoFillBackground(false);
}

void ColouredLabel::SetText(const QString& text)
{
    m_text = text;
    update();
}

void ColouredLabel::SetTextColour(const QColor& colour)
{
    m_textColour = colour;
    update();
}

void ColouredLabel::SetFontHeight(int pixels)
{
    // Zero or a negative height leaves the font as it is.
    if (pixels <= 0)
        return;
    QFont f = font();
    f.setPixelSize(pixels);
    setFont(f);
    update();
}

void ColouredLabel::SetAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ColouredLabel::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(m_textColour);
    // TextSingleLine keeps the text on one line even when it holds line breaks.
    painter.drawText(rect(), static_cast<int>(m_alignment) | Qt::TextSingleLine, m_text);
}

} // namespace keyvane::skin
