/*
 * Builds the application's dark look in three pieces: a palette filled from the colour constants
 * below, a style sheet that restyles standard Qt widget classes, and ApplyAppStyle, which installs
 * the Fusion style, then the palette, then the sheet. AppPalette and AppStyleSheet are plain
 * values that can be built at any time without touching the application. The sheet's colours are
 * written as literal hex codes, so the constants and the sheet must be kept in step by hand.
 */
#include "skin/AppStyle.h"

#include <QApplication>
#include <QColor>
#include <QStyleFactory>

namespace keyvane::skin {
namespace {

// The skins' colours (see the skin generator): window and card greys, plate greys, legends and the accent.
const QColor kWindow(0x1c, 0x1e, 0x22);
// Base colour of edit fields and lists in the palette; in the Disabled group those fields take
// kWindow instead, so a disabled field merges into the window.
const QColor kBase(0x14, 0x15, 0x18);
const QColor kAlternateBase(0x1f, 0x21, 0x25);
const QColor kButton(0x32, 0x35, 0x3b);
const QColor kText(0xe6, 0xe8, 0xeb);
const QColor kDimText(0x6a, 0x6e, 0x75);
const QColor kPlaceholder(0x7a, 0x80, 0x88);
const QColor kLight(0x47, 0x4b, 0x53);
const QColor kMidlight(0x3a, 0x3d, 0x44);
const QColor kMid(0x2a, 0x2d, 0x32);
const QColor kDark(0x11, 0x12, 0x14);
// The same value as kAccentRgb in the header; it is the Highlight of the Active and Inactive
// groups only.
const QColor kAccent(0xff, 0x82, 0x00);
// Drawn on top of the accent: the palette's HighlightedText and, as #1a140e, the style sheet's
// selection-color.
const QColor kOnAccent(0x1a, 0x14, 0x0e);
const QColor kLink(0xff, 0x9b, 0x33);
const QColor kLinkVisited(0xd0, 0x70, 0x20);

} // namespace

// Every role set here is set for each of the three groups, so a widget shows the same greys
// whether its window is active or not. Roles not listed keep what the default-constructed QPalette
// holds.
QPalette AppPalette()
{
    QPalette p;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Disabled differs only in dimmed text roles, a window-grey Base and a mid-grey highlight,
        // so a disabled selection never shows the accent. Inactive equals Active, so a window that
        // loses focus keeps its orange selection.
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, kWindow);
        p.setColor(group, QPalette::WindowText, off ? kDimText : kText);
        p.setColor(group, QPalette::Base, off ? kWindow : kBase);
        p.setColor(group, QPalette::AlternateBase, kAlternateBase);
        p.setColor(group, QPalette::Text, off ? kDimText : kText);
        p.setColor(group, QPalette::PlaceholderText, kPlaceholder);
        p.setColor(group, QPalette::Button, kButton);
        p.setColor(group, QPalette::ButtonText, off ? kDimText : kText);
        // BrightText and Shadow use Qt's fixed white and black rather than a skin constant.
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Light, kLight);
        p.setColor(group, QPalette::Midlight, kMidlight);
        p.setColor(group, QPalette::Mid, kMid);
        p.setColor(group, QPalette::Dark, kDark);
        p.setColor(group, QPalette::Shadow, Qt::black);
        p.setColor(group, QPalette::Highlight, off ? kMid : kAccent);
        p.setColor(group, QPalette::HighlightedText, off ? kDimText : kOnAccent);
        p.setColor(group, QPalette::ToolTipBase, kMid);
        p.setColor(group, QPalette::ToolTipText, kText);
        p.setColor(group, QPalette::Link, kLink);
        p.setColor(group, QPalette::LinkVisited, kLinkVisited);
    }
    return p;
}

// The focused push button swaps its 1px border and 5px 14px padding for a 2px border and 4px 13px
// padding, so its outer size stays the same (1 + 5 = 2 + 4 vertically, 1 + 14 = 2 + 13
// horizontally) and the outline does not shift the dialog's layout. Check boxes and radio buttons
// carry a transparent 1px border for the same reason, so only its colour changes on focus.
QString AppStyleSheet()
{
    // Rules name widget classes only: the skinned windows consist of image buttons and labels that paint
    // themselves, so they keep their look; their edit fields and lists take the dark one. The focused control
    // always shows an orange outline, so the keyboard's position can be seen in every dialog.
    return QStringLiteral(R"(
QToolTip { color: #eceef1; background-color: #2a2d32; border: 1px solid #ff8200; padding: 3px; }

QMenu { background-color: #1c1e22; color: #e6e8eb; border: 1px solid #474b53; padding: 4px; }
QMenu::item { padding: 5px 22px 5px 18px; border-radius: 4px; }
QMenu::item:selected { background-color: #ff8200; color: #1a140e; }
QMenu::item:disabled { color: #6a6e75; background-color: transparent; }
QMenu::separator { height: 1px; background-color: #30333a; margin: 4px 8px; }

QPushButton {
    color: #e6e8eb; background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3b3e45, stop:1 #2b2e33);
    border: 1px solid #474b53; border-radius: 5px; padding: 5px 14px; min-width: 64px;
}
QPushButton:hover { border-color: #c46400; background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1,
    stop:0 #44474f, stop:1 #32353b); }
QPushButton:pressed, QPushButton:checked { background-color: #1f2125; }
QPushButton:default { border-color: #8a4a10; }
QPushButton:focus { border: 2px solid #ff8200; padding: 4px 13px; }
QPushButton:disabled { color: #6a6e75; background-color: #25272c; border-color: #30333a; }

QToolButton:focus { border: 1px solid #ff8200; border-radius: 3px; }

QLineEdit, QAbstractSpinBox, QComboBox {
    color: #e6e8eb; background-color: #141518; border: 1px solid #474b53; border-radius: 4px; padding: 3px 6px;
    selection-background-color: #ff8200; selection-color: #1a140e;
}
QLineEdit:focus, QAbstractSpinBox:focus, QComboBox:focus { border: 1px solid #ff8200; }
QLineEdit:disabled, QAbstractSpinBox:disabled, QComboBox:disabled { color: #6a6e75; background-color: #1c1e22; }
QComboBox QAbstractItemView {
    color: #e6e8eb; background-color: #1c1e22; border: 1px solid #474b53;
    selection-background-color: #ff8200; selection-color: #1a140e;
}

QTableView, QListView, QTreeView {
    color: #e6e8eb; background-color: #141518; alternate-background-color: #1f2125; gridline-color: #30333a;
    border: 1px solid #30333a; selection-background-color: #ff8200; selection-color: #1a140e;
}
QTableView:focus, QListView:focus, QTreeView:focus { border: 1px solid #ff8200; }
QHeaderView::section {
    color: #c4c8ce; background-color: #25272c; border: none; border-right: 1px solid #30333a;
    border-bottom: 1px solid #30333a; padding: 4px 6px;
}

QCheckBox, QRadioButton { padding: 2px; border: 1px solid transparent; border-radius: 3px; }
QCheckBox:focus, QRadioButton:focus { border-color: #ff8200; }
)");
}

// The order matters: the style first, then the palette it should paint with, then the sheet whose
// rules sit above both. Only setStyleSheet goes through the given object; setStyle and setPalette
// are static and act on the application as a whole.
void ApplyAppStyle(QApplication& app)
{
    // QStyleFactory::create returns null when Fusion is unavailable; the current style then stays
    // and the palette and sheet are still installed.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(AppPalette());
    app.setStyleSheet(AppStyleSheet());
}

} // namespace keyvane::skin
