/*
 * Describes, as plain data, the skins of the main, profile and composite windows for the generator
 * to draw. Each WindowSkin names its layout file, size, background, mask and state pictures, and
 * then lists its elements. Button makes image buttons with a Look, a picture-set mask and an
 * optional Glyph, while Placed makes controls that get only a key and a position. The main
 * window's keyboard is built by matching every entry of model::KeyButtonTable to the drawn ISO
 * table, whose quarter-unit columns KeyRect turns into pixels; a button with no place makes
 * DescribeSkins throw. Lighting bitmaps and arrow offsets tie further files to element keys.
 */
#include "skingen/SkinDescription.h"

#include "model/KeyButtons.h"
#include "model/KeyCatalogue.h"
#include "model/SkinControls.h"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace keyvane::skingen {
namespace {

// ---- Main window geometry -------------------------------------------------------------------------------------

constexpr int kMainWidth = 1100;
constexpr int kMainHeight = 700;

// One key unit in pixels: the pitch of rows 1..5, and four quarter columns.
constexpr int kUnit = kKeyUnit;
constexpr int kKeysLeft = 125; // x of the main block's first column
constexpr int kKeysTop = 152;  // y of the function row
constexpr int kGKeysLeft = 55; // x of the G-key column
constexpr int kGKeyWidth = 50;
// Nine G keys at this pitch span 9 × 29 = 261 pixels down from kKeysTop, so G9's cell runs from
// 384 to 413.
constexpr int kGKeyPitch = 29;

// A key of the drawn keyboard: row 0 is the function row, rows 1..5 follow half a unit lower. Columns and widths
// in quarter units, so that 1.25u, 1.5u and 1.75u keys fall on whole pixels.
struct KeyPlace {
    model::KeyCode code;
    int row;
    int col4;   // column in quarter units from the main block's left edge
    int width4; // width in quarter units
    // 2 only for the ISO Enter, the keypad + and the keypad Enter; every other place is 1.
    int rows;   // height in rows
    const char* legend;
    // Empty when the key shows a single legend. The space bar has neither legend.
    const char* shiftLegend;
};

// A full-size ISO board with English (UK) legends: 1.25u bottom-row modifiers around a 6.25u space bar, the
// key beside the left Shift, and the two-row Enter whose rectangle (the clickable stem) starts a quarter unit
// right of the top letter row's end; its cap reaches back over that quarter in the top row.
// clang-format off
constexpr std::array<KeyPlace, 105> kKeyPlaces{{
    // function row
    {0x001, 0, 0, 4, 1, "Esc", ""},
    {0x03B, 0, 8, 4, 1, "F1", ""},   {0x03C, 0, 12, 4, 1, "F2", ""},  {0x03D, 0, 16, 4, 1, "F3", ""},
    {0x03E, 0, 20, 4, 1, "F4", ""},  {0x03F, 0, 26, 4, 1, "F5", ""},  {0x040, 0, 30, 4, 1, "F6", ""},
    {0x041, 0, 34, 4, 1, "F7", ""},  {0x042, 0, 38, 4, 1, "F8", ""},  {0x043, 0, 44, 4, 1, "F9", ""},
    {0x044, 0, 48, 4, 1, "F10", ""}, {0x057, 0, 52, 4, 1, "F11", ""}, {0x058, 0, 56, 4, 1, "F12", ""},
    {0x137, 0, 62, 4, 1, "PrtSc", ""}, {0x046, 0, 66, 4, 1, "ScrLk", ""}, {0x045, 0, 70, 4, 1, "Pause", ""},
    // number row
    {0x029, 1, 0, 4, 1, "`", "\u00AC"}, {0x002, 1, 4, 4, 1, "1", "!"},  {0x003, 1, 8, 4, 1, "2", "\""},
    {0x004, 1, 12, 4, 1, "3", "\u00A3"}, {0x005, 1, 16, 4, 1, "4", "$"}, {0x006, 1, 20, 4, 1, "5", "%"},
    {0x007, 1, 24, 4, 1, "6", "^"},  {0x008, 1, 28, 4, 1, "7", "&"},  {0x009, 1, 32, 4, 1, "8", "*"},
    {0x00A, 1, 36, 4, 1, "9", "("},  {0x00B, 1, 40, 4, 1, "0", ")"},  {0x00C, 1, 44, 4, 1, "-", "_"},
    {0x00D, 1, 48, 4, 1, "=", "+"},  {0x00E, 1, 52, 8, 1, "Backspace", ""},
    {0x152, 1, 62, 4, 1, "Ins", ""}, {0x147, 1, 66, 4, 1, "Home", ""}, {0x149, 1, 70, 4, 1, "PgUp", ""},
    {0x145, 1, 76, 4, 1, "Num", ""}, {0x135, 1, 80, 4, 1, "/", ""},  {0x037, 1, 84, 4, 1, "*", ""},
    {0x04A, 1, 88, 4, 1, "\u2212", ""},
    // top letter row
    {0x00F, 2, 0, 6, 1, "Tab", ""},
    {0x010, 2, 6, 4, 1, "Q", ""},    {0x011, 2, 10, 4, 1, "W", ""},   {0x012, 2, 14, 4, 1, "E", ""},
    {0x013, 2, 18, 4, 1, "R", ""},   {0x014, 2, 22, 4, 1, "T", ""},   {0x015, 2, 26, 4, 1, "Y", ""},
    {0x016, 2, 30, 4, 1, "U", ""},   {0x017, 2, 34, 4, 1, "I", ""},   {0x018, 2, 38, 4, 1, "O", ""},
    {0x019, 2, 42, 4, 1, "P", ""},   {0x01A, 2, 46, 4, 1, "[", "{"},  {0x01B, 2, 50, 4, 1, "]", "}"},
    {0x01C, 2, 55, 5, 2, "Enter", ""},
    {0x153, 2, 62, 4, 1, "Del", ""}, {0x14F, 2, 66, 4, 1, "End", ""}, {0x151, 2, 70, 4, 1, "PgDn", ""},
    {0x047, 2, 76, 4, 1, "7", ""},   {0x048, 2, 80, 4, 1, "8", ""},   {0x049, 2, 84, 4, 1, "9", ""},
    {0x04E, 2, 88, 4, 2, "+", ""},
    // home row
    {0x03A, 3, 0, 7, 1, "Caps Lock", ""},
    {0x01E, 3, 7, 4, 1, "A", ""},    {0x01F, 3, 11, 4, 1, "S", ""},   {0x020, 3, 15, 4, 1, "D", ""},
    {0x021, 3, 19, 4, 1, "F", ""},   {0x022, 3, 23, 4, 1, "G", ""},   {0x023, 3, 27, 4, 1, "H", ""},
    {0x024, 3, 31, 4, 1, "J", ""},   {0x025, 3, 35, 4, 1, "K", ""},   {0x026, 3, 39, 4, 1, "L", ""},
    {0x027, 3, 43, 4, 1, ";", ":"},  {0x028, 3, 47, 4, 1, "'", "@"},  {0x02B, 3, 51, 4, 1, "#", "~"},
    {0x04B, 3, 76, 4, 1, "4", ""},   {0x04C, 3, 80, 4, 1, "5", ""},   {0x04D, 3, 84, 4, 1, "6", ""},
    // bottom letter row
    {0x02A, 4, 0, 5, 1, "Shift", ""}, {0x056, 4, 5, 4, 1, "\\", "|"},
    {0x02C, 4, 9, 4, 1, "Z", ""},    {0x02D, 4, 13, 4, 1, "X", ""},   {0x02E, 4, 17, 4, 1, "C", ""},
    {0x02F, 4, 21, 4, 1, "V", ""},   {0x030, 4, 25, 4, 1, "B", ""},   {0x031, 4, 29, 4, 1, "N", ""},
    {0x032, 4, 33, 4, 1, "M", ""},   {0x033, 4, 37, 4, 1, ",", "<"},  {0x034, 4, 41, 4, 1, ".", ">"},
    {0x035, 4, 45, 4, 1, "/", "?"},  {0x036, 4, 49, 11, 1, "Shift", ""},
    {0x148, 4, 66, 4, 1, "\u2191", ""},
    {0x04F, 4, 76, 4, 1, "1", ""},   {0x050, 4, 80, 4, 1, "2", ""},   {0x051, 4, 84, 4, 1, "3", ""},
    {0x11C, 4, 88, 4, 2, "Enter", ""},
    // space row
    {0x01D, 5, 0, 5, 1, "Ctrl", ""}, {0x15B, 5, 5, 5, 1, "Win", ""},  {0x038, 5, 10, 5, 1, "Alt", ""},
    {0x039, 5, 15, 25, 1, "", ""},   {0x138, 5, 40, 5, 1, "Alt Gr", ""}, {0x15C, 5, 45, 5, 1, "Win", ""},
    {0x15D, 5, 50, 5, 1, "Menu", ""}, {0x11D, 5, 55, 5, 1, "Ctrl", ""},
    {0x14B, 5, 62, 4, 1, "\u2190", ""}, {0x150, 5, 66, 4, 1, "\u2193", ""}, {0x14D, 5, 70, 4, 1, "\u2192", ""},
    {0x052, 5, 76, 8, 1, "0", ""},   {0x053, 5, 84, 4, 1, ".", ""},
}};
// clang-format on

// The Fn button is no key of the table: with the bottom row full at 1.25u per modifier it sits in the free
// place left of the Up arrow.
constexpr int kFnRow = 4;
// The one code whose cap AddKeyboard gives a second, wider rectangle for the top row.
constexpr model::KeyCode kIsoEnter = 0x01C;
// Row 4 has the Up arrow at columns 66..70 and nothing at 62..66, which is where Ins, Del and Left
// sit in the rows around it.
constexpr int kFnCol4 = 62;

int RowTop(int row)
{
    // Row 0 is one unit tall and sits at kKeysTop. Row r from 1 on starts at kKeysTop + kUnit/2 +
    // r·kUnit, which leaves a half-unit gap under the function row.
    return row == 0 ? kKeysTop : kKeysTop + kUnit / 2 + row * kUnit;
}

// The key's cell; the button takes the cell less one pixel on each side so neighbours never touch.
QRect KeyRect(int row, int col4, int width4, int rows)
{
    // Multiplying before dividing by 4 truncates only once. Tab (col4 0, width4 6) is 1.5 units
    // wide, and Caps Lock (width4 7) is 1.75 units.
    const int x = kKeysLeft + col4 * kUnit / 4;
    const int w = width4 * kUnit / 4;
    // Two-row keys get rows × kUnit − 2 pixels, so a stem spans its own row and the next one.
    return QRect(x + 1, RowTop(row) + 1, w - 2, rows * kUnit - 2);
}

std::string KeyName(model::KeyCode code)
{
    return model::KeyLayoutKey(code);
}

const KeyPlace* PlaceOfCode(model::KeyCode code)
{
    // A linear search of the 105 places. The first matching code wins, and nullptr means no place
    // matched.
    for (const KeyPlace& place : kKeyPlaces) {
        if (place.code == code)
            return &place;
    }
    return nullptr;
}

// Every Button is an image button. Placed below does not set imageButton.
Element Button(std::string key, QRect rect, Look look, unsigned sets, Glyph glyph = Glyph::None, QString legend = {})
{
    Element e;
    e.key = std::move(key);
    e.rect = rect;
    e.look = look;
    e.sets = sets;
    e.glyph = glyph;
    e.legend = std::move(legend);
    e.imageButton = true;
    return e;
}

// Placed elements carry a key and a rectangle, and every other field keeps its default.
Element Placed(std::string key, QRect rect)
{
    Element e;
    e.key = std::move(key);
    e.rect = rect;
    return e;
}

void AddKeyboard(WindowSkin& w)
{
    // The 105 key buttons, walked in the view's own order.
    for (const model::KeyButton& button : model::KeyButtonTable()) {
        const KeyPlace* place = PlaceOfCode(button.key);
        // Each key button in the model's table must have a place here. A button without one makes
        // the whole description fail rather than drop the key.
        if (place == nullptr)
            throw std::logic_error("key button without a place on the drawn keyboard: " + KeyName(button.key));
        Element e = Button(KeyName(button.key), KeyRect(place->row, place->col4, place->width4, place->rows),
                           Look::KeyCap, kSetMain);
        // Legends are taken from the drawn table's entry, as UTF-8.
        e.legend = QString::fromUtf8(place->legend);
        e.shiftLegend = QString::fromUtf8(place->shiftLegend);
        // Ordinary keys use their own cell as the cap's only rectangle.
        e.cap = {e.rect};
        if (button.key == kIsoEnter) {
            // the cap's top row reaches a quarter unit left of the stem, over the end of the top letter row
            const QRect& stem = e.rect;
            // The top part starts a quarter unit left of the stem and is one row high, less the
            // 2-pixel gap. With the stem at col4 55, the top part reaches back to col4 54 plus the
            // inset, where ] (50..54) ends.
            e.cap = {QRect(stem.left() - kUnit / 4, stem.top(), stem.width() + kUnit / 4, kUnit - 2), stem};
        }
        w.elements.push_back(std::move(e));
    }
    // Fn is added after the table keys and is keyed KEY_FN directly, since it has no key code.
    Element fn = Button("KEY_FN", KeyRect(kFnRow, kFnCol4, 4, 1), Look::KeyCap, kSetMain);
    fn.legend = "Fn";
    fn.cap = {fn.rect};
    w.elements.push_back(std::move(fn));

    // G1..G9 stack down from kKeysTop at kGKeyPitch, each cell inset by one pixel like the keys.
    for (int g = 1; g <= 9; ++g) {
        const QRect rect(kGKeysLeft + 1, kKeysTop + (g - 1) * kGKeyPitch + 1, kGKeyWidth - 2, kGKeyPitch - 2);
        // Names come from model::GKeyLayoutKey, and the legends G1..G9 come from the loop number.
        Element e = Button(model::GKeyLayoutKey(g), rect, Look::KeyCap, kSetMain);
        e.legend = QStringLiteral("G%1").arg(g);
        e.cap = {rect};
        w.elements.push_back(std::move(e));
    }
}

void AddMainControls(WindowSkin& w)
{
    auto& el = w.elements;
    // Every Button in the main window uses the main picture set.
    const unsigned m = kSetMain;
    // title bar
    el.push_back(Button("NIVARO_LINK", QRect(58, 14, 150, 30), Look::Wordmark, m));
    // The title bar's right group steps 34 pixels: help, menu, minimise and close sit at x 964,
    // 998, 1032 and 1066.
    el.push_back(Button("NIVARO_VER", QRect(214, 22, 120, 18), Look::None, m));
    el.push_back(Button("CONTROL_HELP", QRect(964, 14, 28, 28), Look::Plate, m, Glyph::Help));
    el.push_back(Button("CONTROL_MENU", QRect(998, 14, 28, 28), Look::Plate, m, Glyph::Menu));
    el.push_back(Button("CONTROL_MINIMIZE", QRect(1032, 14, 28, 28), Look::Plate, m, Glyph::Minimise));
    el.push_back(Button("CONTROL_CLOSE", QRect(1066, 14, 28, 28), Look::Plate, m, Glyph::Close));
    // tool bar: texts come from the language file
    for (int p = 0; p < 3; ++p)
        el.push_back(Button("FUNC_PROFILE" + std::to_string(p + 1), QRect(27 + p * 118, 64, 110, 34), Look::Toggle, m));
    // FUNC_DEFAULT continues the profile buttons' 118-pixel pitch, after 27, 145 and 263, at 381.
    // The 110-pixel buttons leave 8-pixel gaps.
    el.push_back(Button("FUNC_DEFAULT", QRect(381, 64, 150, 34), Look::Toggle, m, Glyph::Reset));
    el.push_back(Button("FUNC_PROFILES", QRect(539, 64, 160, 34), Look::Plate, m, Glyph::Profiles));
    el.push_back(Button("FUNC_MACRO", QRect(707, 64, 160, 34), Look::Plate, m, Glyph::Macro));
    // keyboard lip: G-key bank indicator, flip group
    el.push_back(Button("LOCK_AB", QRect(55, 118, 50, 24), Look::Led, m, Glyph::Bank));
    el.push_back(Button("FLIP_1", QRect(125, 118, 26, 24), Look::Toggle, m, Glyph::ChevronLeft));
    el.push_back(Button("FLIP_0", QRect(177, 118, 60, 24), Look::FlipIndicator, m));
    el.push_back(Button("FLIP_2", QRect(263, 118, 26, 24), Look::Toggle, m, Glyph::ChevronRight));
    // lock indicators above the numeric keypad
    el.push_back(Button("LOCK_CAPS", QRect(kKeysLeft + 76 * kUnit / 4 + 2, kKeysTop + 2, 36, 36), Look::Led, m,
                        Glyph::CapsLock));
    // LOCK_CAPS, LOCK_NUM and LOCK_SCROLL take the keypad's columns 76, 80 and 84 in the function
    // row, which ends at column 74 with Pause. Each is inset by 2 pixels.
    el.push_back(
        Button("LOCK_NUM", QRect(kKeysLeft + 80 * kUnit / 4 + 2, kKeysTop + 2, 36, 36), Look::Led, m, Glyph::NumLock));
    el.push_back(Button("LOCK_SCROLL", QRect(kKeysLeft + 84 * kUnit / 4 + 2, kKeysTop + 2, 36, 36), Look::Led, m,
                        Glyph::ScrollLock));
    // report rate and lighting view (left card)
    static const char* const kRates[] = {"125", "250", "500", "1000"};
    // The four rate buttons fall at x 45, 113, 181 and 249. The last one ends at 311, the right
    // edge of FUNC_SWITCH below.
    for (int r = 0; r < 4; ++r) {
        Element e = Button("FUNC_REPORT" + std::to_string(r + 1), QRect(45 + r * 68, 490, 62, 32), Look::Toggle, m);
        // The legends are the four rates, 125 to 1000, in button order.
        e.legend = QString::fromLatin1(kRates[r]);
        el.push_back(std::move(e));
    }
    el.push_back(Button("FUNC_SWITCH", QRect(45, 606, 266, 40), Look::Toggle, m));
    // Apply, OK, Cancel (right card)
    el.push_back(Button("CONTROL2_APPLY", QRect(788, 572, 268, 38), Look::Plate, m, Glyph::Apply));
    el.push_back(Button("CONTROL_OK", QRect(788, 620, 130, 36), Look::Plate, m, Glyph::Check));
    el.push_back(Button("CONTROL_CANCEL", QRect(926, 620, 130, 36), Look::Plate, m, Glyph::Cross));

    // Placed only.
    el.push_back(Placed("CONTROL_UsbStatic", QRect(45, 464, 266, 20)));
    el.push_back(Placed("CONTROL_DengStatic", QRect(45, 550, 190, 24)));
    el.push_back(Placed("CONTROL_DengStaPic", QRect(247, 548, 64, 28)));
    el.push_back(Placed("CONTROL_RGBStatic", QRect(788, 466, 56, 22)));
    el.push_back(Placed("COLOR_R", QRect(852, 464, 62, 26)));
    el.push_back(Placed("COLOR_G", QRect(922, 464, 62, 26)));
    el.push_back(Placed("COLOR_B", QRect(992, 464, 62, 26)));
    // Eight swatches sit 34 pixels apart from x 788. Color8 ends at 1054, within the 268-pixel
    // width of the Apply button below.
    for (int c = 0; c < 8; ++c)
        el.push_back(Placed("CONTROL_Color" + std::to_string(c + 1), QRect(788 + c * 34, 504, 28, 28)));
    el.push_back(Placed("CONTROL_JDTStatic", QRect(788, 548, 268, 12)));
    el.push_back(Placed("CONTROL_Network", QRect(18, 12, 36, 36)));
    // The social-page buttons are placed but not drawn: the program has no pages of its own there to open.
    el.push_back(Placed("CONTROL_Facebook", QRect(898, 18, 22, 22)));
    el.push_back(Placed("CONTROL_twitter", QRect(928, 18, 22, 22)));

    // Lighting panel (middle card). Groups that are never shown together share rows.
    constexpr int kLabelX = 358, kFieldX = 452;
    // The rows are 36 pixels apart.
    constexpr int rowA = 464, rowB = 500, rowC = 536, rowD = 572, rowE = 608;
    el.push_back(Placed("CONTROL_XGcombox", QRect(kFieldX, rowA - 2, 280, 28)));
    el.push_back(Placed("CONTROL_LightStatic", QRect(kLabelX, rowB, 90, 24)));
    el.push_back(Placed("CONTROL_LightSlider", QRect(kFieldX, rowB, 220, 24)));
    el.push_back(Placed("CONTROL_SpeedStatic", QRect(kLabelX, rowC, 90, 24)));
    el.push_back(Placed("CONTROL_SpeedSlider", QRect(kFieldX, rowC, 220, 24)));
    // direction: plain keys (converge / spread, shown without speed) on the speed row; "2" and "3" below it
    el.push_back(Placed("CONTROL_BLFXStatic", QRect(kLabelX, rowC, 90, 24)));
    // Pictures and buttons sit 2 pixels above the labels of their row and are 4 pixels taller, so
    // their centres line up: a 24-pixel label at y and a 28-pixel picture at y − 2 both centre at
    // y + 12.
    el.push_back(Placed("CONTROL_BLFXLStaPic", QRect(kFieldX, rowC - 2, 44, 28)));
    el.push_back(Placed("CONTROL_BLFXRStaPic", QRect(kFieldX + 50, rowC - 2, 44, 28)));
    for (const char* suffix : {"2", "3"}) {
        // The numbered direction groups both take the same rectangles on rowD.
        el.push_back(Placed(std::string("CONTROL_BLFXStatic") + suffix, QRect(kLabelX, rowD, 90, 24)));
        el.push_back(Placed(std::string("CONTROL_BLFXLStaPic") + suffix, QRect(kFieldX, rowD - 2, 44, 28)));
        el.push_back(Placed(std::string("CONTROL_BLFXRStaPic") + suffix, QRect(kFieldX + 50, rowD - 2, 44, 28)));
    }
    // colour A (static modes, no speed) on the speed row; colour B on the last row
    el.push_back(Placed("CONTROL_FYYSStatic", QRect(kLabelX, rowC, 90, 24)));
    // Colour A's button, picture and text sit 0, 76 and 130 pixels right of the field column;
    // colour B repeats that layout on rowE.
    el.push_back(Placed("CONTROL_FYYSButton", QRect(kFieldX, rowC - 2, 64, 28)));
    el.push_back(Placed("CONTROL_FYSJSStaPic", QRect(kFieldX + 76, rowC - 2, 48, 28)));
    el.push_back(Placed("CONTROL_FYSJSStatic", QRect(kFieldX + 130, rowC, 140, 24)));
    el.push_back(Placed("CONTROL_HXysStatic", QRect(kLabelX, rowE, 90, 24)));
    el.push_back(Placed("CONTROL_HXysButton", QRect(kFieldX, rowE - 2, 64, 28)));
    el.push_back(Placed("CONTROL_HXsjsStaPic", QRect(kFieldX + 76, rowE - 2, 48, 28)));
    el.push_back(Placed("CONTROL_HXsjsStatic", QRect(kFieldX + 130, rowE, 140, 24)));
    // palette of mode 17 on the speed row
    const char* const palette[] = {"CONTROL_HONGPIC", "CONTROL_HUANGPIC", "CONTROL_LVPIC", "CONTROL_LANPIC"};
    // Four swatches, 40 pixels wide and 48 apart, sit on the speed row.
    for (int i = 0; i < 4; ++i)
        el.push_back(Placed(palette[i], QRect(kFieldX + i * 48, rowC - 2, 40, 28)));
    // per-key lighting (mode 20)
    el.push_back(Placed("CONTROL_USERysStatic", QRect(kLabelX, rowC, 90, 24)));
    // Per-key lighting uses the speed row for its two buttons, rowD for the brushes and rowE for
    // the combo box.
    el.push_back(Placed("CONTROL_USERysButton", QRect(kFieldX, rowC - 2, 64, 28)));
    el.push_back(Placed("CONTROL_USERjsStatic", QRect(kFieldX + 76, rowC, 110, 24)));
    el.push_back(Placed("CONTROL_USERjsButton", QRect(kFieldX + 192, rowC - 2, 64, 28)));
    el.push_back(Placed("CONTROL_USERgjStatic", QRect(kLabelX, rowD, 90, 24)));
    el.push_back(Placed("CONTROL_USERgjStaPic1", QRect(kFieldX, rowD - 2, 44, 28)));
    el.push_back(Placed("CONTROL_USERgjStaPic2", QRect(kFieldX + 50, rowD - 2, 44, 28)));
    el.push_back(Placed("CONTROL_umCombo", QRect(kFieldX, rowE - 2, 256, 28)));
    // what the card says while the lighting view is off
    el.push_back(Placed("CONTROL_LightingHint", QRect(366, 500, 370, 128)));

    // Arrows beside the flip indicator; their pictures come from Arrow.jpg.
    el.push_back(Button("LEFT_ARROW", QRect(155, 118, 18, 24), Look::ArrowSpot, m));
    // LEFT_ARROW (155..173) and RIGHT_ARROW (241..259) fill the gaps between FLIP_1 (125..151),
    // FLIP_0 (177..237) and FLIP_2 (263..289).
    el.push_back(Button("RIGHT_ARROW", QRect(241, 118, 18, 24), Look::ArrowSpot, m));
    const char* const arrowBases[] = {"UP_ARROW_LEFT", "DOWN_ARROW_LEFT", "UP_ARROW_RIGHT", "DOWN_ARROW_RIGHT"};
    // Each of the four bases gets kArrowFrames offsets named with the base plus the frame number.
    // Each frame is an 18×24 cell: frames run across, and bases run down one row each, so
    // DOWN_ARROW_LEFT2 is QRect(18, 24, 18, 24).
    for (int row = 0; row < 4; ++row) {
        for (int frame = 0; frame < kArrowFrames; ++frame)
            w.offsets.emplace_back(std::string(arrowBases[row]) + std::to_string(frame + 1),
                                   QRect(frame * 18, row * 24, 18, 24));
    }
}

// Fills a Bitmap in field order. param and param2 carry numbers that depend on the kind, such as a
// slider position and the slider's step count.
Bitmap MakeBitmap(std::string file, std::string controlKey, BitmapKind kind, int param = 0, int param2 = 0,
                  bool selected = false, QColor colour = {}, Glyph glyph = Glyph::None)
{
    return Bitmap{std::move(file), std::move(controlKey), kind, param, param2, selected, colour, glyph};
}

void AddLightingBitmaps(WindowSkin& w)
{
    auto& b = w.bitmaps;
    // Brightness 0..4 and speed positions 0..4; 10..25 are the faces of a sixteen-step slider of the same size.
    for (int p = 0; p < 5; ++p)
        b.push_back(MakeBitmap(std::to_string(p) + ".bmp", "CONTROL_LightSlider", BitmapKind::Slider, p, 5));
    for (int p = 0; p < 5; ++p)
        b.push_back(MakeBitmap(std::to_string(5 + p) + ".bmp", "CONTROL_SpeedSlider", BitmapKind::Slider, p, 5));
    // File numbers and positions go together: 7.bmp is speed position 2 of 5, and 12.bmp is
    // position 2 of the sixteen-step slider.
    for (int p = 0; p < 16; ++p)
        b.push_back(MakeBitmap(std::to_string(10 + p) + ".bmp", "CONTROL_LightSlider", BitmapKind::Slider, p, 16));
    // jdt1..jdt10 are the ten progress frames, with param 1..10.
    for (int f = 1; f <= 10; ++f)
        b.push_back(MakeBitmap("jdt" + std::to_string(f) + ".bmp", "CONTROL_JDTStatic", BitmapKind::Progress, f));
    for (int brush = 1; brush <= 2; ++brush) {
        const std::string key = "CONTROL_USERgjStaPic" + std::to_string(brush);
        // Each brush has an unselected and a selected face, and param names the brush.
        b.push_back(MakeBitmap("user" + std::to_string(brush) + "up.bmp", key, BitmapKind::Brush, brush, 0, false));
        b.push_back(MakeBitmap("user" + std::to_string(brush) + "down.bmp", key, BitmapKind::Brush, brush, 0, true));
    }
    b.push_back(MakeBitmap("sjsup.bmp", "CONTROL_HXsjsStaPic", BitmapKind::Colourful, 0, 0, false));
    b.push_back(MakeBitmap("sjsdown.bmp", "CONTROL_HXsjsStaPic", BitmapKind::Colourful, 0, 0, true));
    struct PaletteBitmap {
        const char* name;
        const char* key;
        QColor colour;
    };
    const PaletteBitmap palette[] = {{"hong", "CONTROL_HONGPIC", QColor(230, 40, 40)},
                                     {"huang", "CONTROL_HUANGPIC", QColor(245, 200, 30)},
                                     {"lv", "CONTROL_LVPIC", QColor(50, 200, 70)},
                                     {"lan", "CONTROL_LANPIC", QColor(40, 110, 240)}};
    for (const PaletteBitmap& p : palette) {
        // Each palette entry gives an unselected bitmap and an "ok" selected bitmap, both with the
        // same colour.
        b.push_back(MakeBitmap(std::string(p.name) + ".bmp", p.key, BitmapKind::Palette, 0, 0, false, p.colour));
        b.push_back(MakeBitmap(std::string(p.name) + "ok.bmp", p.key, BitmapKind::Palette, 0, 0, true, p.colour));
    }
    struct DirectionBitmap {
        const char* normal;
        const char* selected;
        const char* key;
        Glyph glyph;
    };
    const DirectionBitmap directions[] = {
        {"kuosan.bmp", "kuosandown.bmp", "CONTROL_BLFXLStaPic", Glyph::Plus},
        {"julong.bmp", "julongdown.bmp", "CONTROL_BLFXRStaPic", Glyph::Minus},
        {"upup.bmp", "updown.bmp", "CONTROL_BLFXLStaPic3", Glyph::Up},
        {"downup.bmp", "downdown.bmp", "CONTROL_BLFXRStaPic3", Glyph::Down},
        {"leftup.bmp", "leftdown.bmp", "CONTROL_BLFXLStaPic2", Glyph::ChevronLeft},
        {"rightup.bmp", "rightdown.bmp", "CONTROL_BLFXRStaPic2", Glyph::ChevronRight},
    };
    // Each direction gives an unselected and a selected bitmap with the same glyph for its key.
    for (const DirectionBitmap& d : directions) {
        b.push_back(MakeBitmap(d.normal, d.key, BitmapKind::Direction, 0, 0, false, {}, d.glyph));
        b.push_back(MakeBitmap(d.selected, d.key, BitmapKind::Direction, 0, 0, true, {}, d.glyph));
    }
    // The lighting-view picture has an unselected and a selected face, like the others.
    b.push_back(MakeBitmap("dengup.bmp", "CONTROL_DengStaPic", BitmapKind::LightingView, 0, 0, false));
    b.push_back(MakeBitmap("dengdown.bmp", "CONTROL_DengStaPic", BitmapKind::LightingView, 0, 0, true));
    // The eight preset colours the panel writes (red, green, blue).
    const int presets[8][3] = {{235, 99, 30}, {255, 0, 0},   {0, 126, 255}, {90, 255, 0},
                               {234, 255, 0}, {255, 192, 0}, {255, 0, 180}, {174, 0, 255}};
    // Color1..Color8 take the presets in order and belong to CONTROL_Color1..CONTROL_Color8 of
    // AddMainControls.
    for (int c = 0; c < 8; ++c)
        b.push_back(MakeBitmap("Color" + std::to_string(c + 1) + ".bmp", "CONTROL_Color" + std::to_string(c + 1),
                               BitmapKind::Preset, 0, 0, false, QColor(presets[c][0], presets[c][1], presets[c][2])));
}

WindowSkin DescribeMain()
{
    WindowSkin w;
    // The background file is also listed as the Normal picture below.
    w.layoutFile = "Main.ini";
    w.size = QSize(kMainWidth, kMainHeight);
    w.background = "main_normal.jpg";
    w.mask = "main_mask.bmp";
    // The keyboard area runs from x 27 to 1073 and from y 108 to 442, covering the lip row at 118
    // and the key rows.
    w.keyboardArea = QRect(27, 108, 1046, 334);
    // No web address: the logo and the brand text open the local help page.
    w.backgroundIsStatePicture = true;
    // Six pictures of the main set, one for each State from Normal to Colour1.
    w.pictures = {{"main_normal.jpg", kSetMain, State::Normal},  {"main_over.jpg", kSetMain, State::Over},
                  {"main_down.jpg", kSetMain, State::Down},      {"main_disable.jpg", kSetMain, State::Disable},
                  {"main_color0.jpg", kSetMain, State::Colour0}, {"main_color1.jpg", kSetMain, State::Colour1}};
    // Elements go in this order: the keys, Fn and the G keys, then the controls. Find returns the
    // first element with a given key, so the order matters only for a repeated key.
    AddKeyboard(w);
    AddMainControls(w);
    AddLightingBitmaps(w);
    return w;
}

WindowSkin DescribeProfile()
{
    WindowSkin w;
    w.layoutFile = "Profile.ini";
    w.size = QSize(600, 330);
    w.background = "Profile_normal.jpg";
    w.mask = "Profile_mask.bmp";
    // The profile window has three state pictures, with no disable or colour pictures.
    w.backgroundIsStatePicture = true;
    w.pictures = {{"Profile_normal.jpg", kSetProfile, State::Normal},
                  {"Profile_over.jpg", kSetProfile, State::Over},
                  {"Profile_down.jpg", kSetProfile, State::Down}};
    const unsigned p = kSetProfile;
    // The title and the list use the key constants of model::profile_manager.
    w.elements.push_back(Placed(std::string(model::profile_manager::kTitleKey), QRect(52, 8, 400, 28)));
    w.elements.push_back(Placed(std::string(model::profile_manager::kListKey), QRect(16, 60, 432, 204)));
    // Add, Load and Delete stack 42 pixels apart in a column to the right of the list.
    w.elements.push_back(Button("FUNC_ADD", QRect(460, 60, 124, 34), Look::Plate, p, Glyph::Plus));
    w.elements.push_back(Button("FUNC_LOAD", QRect(460, 102, 124, 34), Look::Plate, p, Glyph::Folder));
    w.elements.push_back(Button("FUNC_DELETE", QRect(460, 144, 124, 34), Look::Plate, p, Glyph::Trash));
    // OK, Cancel and Apply step 124 pixels apart. Apply ends at 584, 16 pixels from the 600-pixel
    // edge.
    w.elements.push_back(Button("CONTROL_OK", QRect(220, 280, 116, 34), Look::Plate, p, Glyph::Check));
    w.elements.push_back(Button("CONTROL_CANCEL", QRect(344, 280, 116, 34), Look::Plate, p, Glyph::Cross));
    w.elements.push_back(Button("CONTROL2_APPLY", QRect(468, 280, 116, 34), Look::Plate, p, Glyph::Apply));
    return w;
}

WindowSkin DescribeComposite()
{
    WindowSkin w;
    w.layoutFile = "Composite.ini";
    w.size = QSize(560, 444);
    w.background = "Composite_bg.jpg";
    w.mask = "Composite_mask.bmp";
    // Each set gets normal, over and down pictures named after `name`, plus a disable picture when
    // withDisable is set.
    const auto pictureSet = [&w](const std::string& name, PictureSet set, bool withDisable) {
        w.pictures.push_back({name + "_normal.jpg", set, State::Normal});
        w.pictures.push_back({name + "_over.jpg", set, State::Over});
        w.pictures.push_back({name + "_down.jpg", set, State::Down});
        if (withDisable)
            w.pictures.push_back({name + "_disable.jpg", set, State::Disable});
    };
    // Key, media and function have three pictures each, and macro and macro2 have four each: 17
    // pictures in all.
    pictureSet("key", kSetKey, false);
    pictureSet("macro", kSetMacro, true);
    pictureSet("macro2", kSetMacro2, true);
    pictureSet("media", kSetMedia, false);
    pictureSet("function", kSetFunction, false);

    auto& el = w.elements;
    const unsigned pages = kSetKey | kSetMacro2; // page buttons, title, Clear: key set, or macro2 in the macro form
    el.push_back(Button("CONTROL_TITLE", QRect(14, 8, 36, 32), Look::Emblem, pages));
    el.push_back(Placed("KEY_SETTING", QRect(58, 12, 380, 26)));
    el.push_back(Button("CONTROL_OSK", QRect(500, 10, 44, 28), Look::Plate, kSetKey, Glyph::Keyboard));
    el.push_back(Button("CONTROL_KEY", QRect(16, 54, 112, 34), Look::Tab, pages, Glyph::Key));
    // CONTROL_MACRO carries only kSetKey, unlike the other tabs, which also carry kSetMacro2.
    el.push_back(Button("CONTROL_MACRO", QRect(132, 54, 112, 34), Look::Tab, kSetKey, Glyph::Macro));
    el.push_back(Button("CONTROL_MEDIA", QRect(248, 54, 112, 34), Look::Tab, pages, Glyph::Note));
    el.push_back(Button("CONTROL_FUNCTION", QRect(364, 54, 112, 34), Look::Tab, pages, Glyph::Function));
    el.push_back(Button("CONTROL_CLEAR", QRect(500, 54, 44, 34), Look::Plate, pages, Glyph::Eraser));
    // The mask emblem is drawn from the four page sets but not from macro2.
    el.push_back(
        Button("CONTROL_MASK", QRect(16, 104, 44, 44), Look::Emblem, kSetKey | kSetMacro | kSetMedia | kSetFunction));
    // single-key page
    el.push_back(Placed("TISHI_SINGLE_STATIC", QRect(72, 110, 400, 26)));
    el.push_back(Placed("FUNC_KEY_INPUT", QRect(72, 144, 300, 44)));
    el.push_back(Placed("FUNC_KEY_RADIO_KB", QRect(72, 206, 20, 20)));
    el.push_back(Placed("FUNC_KEY_RADIO_KB_STATIC", QRect(98, 204, 260, 24)));
    el.push_back(Placed("FUNC_KEY_RADIO_MOU", QRect(72, 240, 20, 20)));
    el.push_back(Placed("FUNC_KEY_RADIO_MOU_STATIC", QRect(98, 238, 260, 24)));
    el.push_back(Placed("FUNC_KEY_COMBO_MOU", QRect(98, 272, 274, 30)));
    // macro page
    const unsigned mac = kSetMacro;
    // Every macro-page Button carries kSetMacro; the rest of the page is placed only.
    el.push_back(Placed("MARCO_NAME_SETTING", QRect(72, 112, 154, 24)));
    el.push_back(Placed("FUNC_MACRO_LIST", QRect(230, 110, 190, 28)));
    el.push_back(Button("FUNC_MACRO_ADD", QRect(428, 108, 56, 32), Look::Plate, mac, Glyph::Plus));
    el.push_back(Button("FUNC_MACRO_DELETE", QRect(488, 108, 56, 32), Look::Plate, mac, Glyph::Minus));
    el.push_back(Placed("FUNC_MACRO_LIST2", QRect(16, 156, 400, 190)));
    el.push_back(Button("FUNC_MACRO_RECORD", QRect(428, 156, 116, 34), Look::Plate, mac, Glyph::Record));
    const char* const steps[] = {"FUNC_MACRO_UP_TOP",      "FUNC_MACRO_UP",      "FUNC_MACRO_DOWN",
                                 "FUNC_MACRO_DOWN_BOTTOM", "FUNC_MACRO_DELETE2", "FUNC_MACRO_CLEAR"};
    const Glyph stepGlyphs[] = {Glyph::Top, Glyph::Up, Glyph::Down, Glyph::Bottom, Glyph::Minus, Glyph::Trash};
    // Six step buttons sit 25 pixels apart from y 196. The last ends at 344, above the delay
    // controls at 356.
    for (int i = 0; i < 6; ++i)
        el.push_back(Button(steps[i], QRect(428, 196 + i * 25, 116, 23), Look::Plate, mac, stepGlyphs[i]));
    el.push_back(Placed("FUNC_MACRO_RECORD_DELAY", QRect(16, 358, 20, 20)));
    el.push_back(Placed("FUNC_MACRO_RECORD_DELAY2", QRect(40, 356, 220, 24)));
    el.push_back(Placed("FUNC_MACRO_CYCLES_PROMPT", QRect(270, 356, 80, 24)));
    el.push_back(Placed("FUNC_MACRO_CYCLES", QRect(354, 355, 62, 26)));
    // multimedia and function pages
    el.push_back(Placed("MEDIA_SETTING_TISHI", QRect(72, 110, 400, 26)));
    // The multimedia and function pages reuse the single-key page's places, with the hint at (72,
    // 110) and the selector at (72, 146).
    el.push_back(Placed("FUNC_MEDIA_SELECT", QRect(72, 146, 320, 32)));
    el.push_back(Placed("FUNCTION_KEY_SETTING_TISHI", QRect(72, 110, 400, 26)));
    el.push_back(Placed("FUNC_FUNCTION_SELECT", QRect(72, 146, 320, 32)));
    // the macro page's memory meter, left of the window buttons
    el.push_back(Placed("FUNC_MACRO_MEMORY", QRect(16, 394, 156, 40)));
    // OK, Cancel and Apply
    el.push_back(Button("CONTROL_OK", QRect(180, 398, 116, 34), Look::Plate, kSetKey, Glyph::Check));
    // OK, Cancel and Apply carry only kSetKey.
    el.push_back(Button("CONTROL_CANCEL", QRect(304, 398, 116, 34), Look::Plate, kSetKey, Glyph::Cross));
    el.push_back(Button("CONTROL2_APPLY", QRect(428, 398, 116, 34), Look::Plate, kSetKey, Glyph::Apply));
    return w;
}

} // namespace

const Element* WindowSkin::Find(const std::string& key) const
{
    // A linear search in which the first element with the key wins, and nullptr means none has it.
    // The pointer refers into `elements`, so it stays valid only until that vector changes.
    for (const Element& e : elements) {
        if (e.key == key)
            return &e;
    }
    return nullptr;
}

SkinDescription DescribeSkins()
{
    // Each call builds all three descriptions afresh, in the order main, profile, composite.
    // AddKeyboard's logic_error propagates out of this function.
    return {DescribeMain(), DescribeProfile(), DescribeComposite()};
}

} // namespace keyvane::skingen
