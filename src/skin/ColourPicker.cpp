/*
 * A colour button that paints its shown colour and opens a popup grid of tool-button cells. A cell
 * click, or a colour from the other button's dialog, goes through ChooseByUser, which hides the
 * popup, stores the colour and emits clicked(). The popup is built on the first OpenPopup and
 * deleted by each setter that changes its contents, so the next open rebuilds it. Colours are
 * masked to 24 bits or turned into kNoColour, and the automatic colour is shown when none is set.
 */
#include "skin/ColourPicker.h"

#include <QEnterEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

#include "skin/ColourDialogs.h"

namespace keyvane::skin {

namespace {

constexpr int kCellSize = 16;
constexpr int kMaxColumns = 64;

// The cells a new picker offers: greys, then saturated and lighter hues.
const QList<lighting::Colour>& DefaultChoices()
{
    // Forty entries: four full rows at the default ten columns.
    static const QList<lighting::Colour> choices = {
        0x000000, 0x404040, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF80, 0x00FF00,
        0x80FF00, 0xFFFF00, 0xFF8000, 0xFF0000, 0xFF0080, 0xFF00FF, 0x8000FF, 0x000080, 0x004080, 0x008080,
        0x008000, 0x808000, 0x800000, 0x800080, 0x8080FF, 0x80C0FF, 0x80FFFF, 0x80FF80, 0xFFFF80, 0xFF8080,
        0xFF80FF, 0xC080FF, 0x4040C0, 0x40A0C0, 0x40C040, 0xC0C040, 0xC04040, 0xC040C0, 0x2020A0, 0x20A020,
    };
    return choices;
}

QIcon SwatchIcon(const QColor& colour)
{
    // The swatch is 12 by 12 pixels, leaving room inside the 16-pixel cell for the tool button's
    // border.
    QPixmap swatch(kCellSize - 4, kCellSize - 4);
    swatch.fill(colour);
    return QIcon(swatch);
}

} // namespace

ColourPicker::ColourPicker(QWidget* parent) : QWidget(parent), m_choices(DefaultChoices())
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover, true);
}

QColor ColourPicker::ToQColor(lighting::Colour colour)
{
    return QColor(lighting::Red(colour), lighting::Green(colour), lighting::Blue(colour));
}

lighting::Colour ColourPicker::FromQColor(const QColor& colour)
{
    // toRgb converts colours held in another spec so that red(), green() and blue() give the RGB
    // components.
    const QColor rgb = colour.toRgb();
    return lighting::MakeColour(static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                                static_cast<std::uint8_t>(rgb.blue()));
}

void ColourPicker::SetColour(std::int64_t colour)
{
    // SetColour(0x1000000) and SetColour(-5) both give none; no signal is sent either way.
    m_colour = colour >= 0 && colour <= 0xFFFFFF ? colour : kNoColour;
    update();
}

void ColourPicker::SetAutomaticColour(lighting::Colour colour)
{
    // Only the low 24 bits are kept: 0xFF123456 becomes 0x123456.
    m_automatic = colour & 0xFFFFFF;
    update();
}

lighting::Colour ColourPicker::ShownColour() const
{
    return m_colour == kNoColour ? m_automatic : static_cast<lighting::Colour>(m_colour);
}

void ColourPicker::EnableOtherButton(const QString& text)
{
    m_otherText = text;
    // The popup is a child of this widget; deleting it here (delete on null does nothing) makes
    // the next OpenPopup build it with the new text.
    delete m_popup;
    m_popup = nullptr;
}

void ColourPicker::SetColumns(int columns)
{
    // Clamped to 1 .. 64, which also keeps the divisions in BuildPopup away from zero.
    m_columns = std::clamp(columns, 1, kMaxColumns);
    delete m_popup;
    m_popup = nullptr;
}

void ColourPicker::SetChoices(const QList<lighting::Colour>& choices)
{
    m_choices = choices;
    delete m_popup;
    m_popup = nullptr;
}

void ColourPicker::BuildPopup()
{
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setObjectName(QStringLiteral("colourPopup"));
    m_popup->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(m_popup);
    grid->setSpacing(2);
    grid->setContentsMargins(4, 4, 4, 4);
    for (qsizetype i = 0; i < m_choices.size(); ++i) {
        // Masked and captured by value, so the cell reports its colour even if the choices change
        // before it is clicked.
        const lighting::Colour colour = m_choices[i] & 0xFFFFFF;
        auto* cell = new QToolButton(m_popup);
        cell->setObjectName(QStringLiteral("colourCell%1").arg(i));
        cell->setFixedSize(kCellSize, kCellSize);
        cell->setIcon(SwatchIcon(ToQColor(colour)));
        cell->setAutoRaise(true);
        connect(cell, &QToolButton::clicked, this, [this, colour] { ChooseByUser(colour); });
        // Cells fill row by row: with ten columns, cell 23 lands in row 2, column 3.
        grid->addWidget(cell, static_cast<int>(i / m_columns), static_cast<int>(i % m_columns));
    }
    if (!m_otherText.isEmpty()) {
        auto* other = new QPushButton(m_otherText, m_popup);
        other->setObjectName(QStringLiteral("otherButton"));
        // The row after the last cell row, rounded up: 40 choices in ten columns put it in row 4,
        // 41 in row 5, none in row 0. It spans every column.
        const int row = static_cast<int>((m_choices.size() + m_columns - 1) / m_columns);
        grid->addWidget(other, row, 0, 1, m_columns);
        connect(other, &QPushButton::clicked, this, &ColourPicker::ChooseOther);
    }
}

void ColourPicker::OpenPopup()
{
    if (!m_popup)
        BuildPopup();
    // Sized to its grid first, then placed at the button's bottom-left corner in screen
    // coordinates.
    m_popup->adjustSize();
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
}

void ColourPicker::ChooseByUser(lighting::Colour colour)
{
    if (m_popup)
        m_popup->hide();
    SetColour(colour);
    // The only place that emits clicked(), so only a user choice reports.
    emit clicked();
}

void ColourPicker::ChooseOther()
{
    if (m_popup)
        m_popup->hide();
    // The dialog starts at the shown colour and is titled with the other button's text; a cancel
    // changes nothing and sends nothing.
    const std::optional<QColor> chosen = ColourDialogs::GetColour(this, ToQColor(ShownColour()), m_otherText);
    if (chosen && chosen->isValid())
        ChooseByUser(FromQColor(*chosen));
}

void ColourPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // One pixel smaller, so the 1px outline drawn by drawRect lies inside the widget.
    const QRect box = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), ToQColor(ShownColour()));
    // The outline takes the palette's Highlight when hovered or focused, Mid otherwise.
    painter.setPen(m_hover || hasFocus() ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid));
    painter.drawRect(box);
}

void ColourPicker::mouseReleaseEvent(QMouseEvent* event)
{
    // Opens only if the release is still inside the button, so dragging off cancels; a disabled
    // picker never opens.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint())) {
        OpenPopup();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ColourPicker::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OpenPopup();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ColourPicker::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void ColourPicker::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace keyvane::skin
