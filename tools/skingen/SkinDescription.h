#pragma once

// The one description of the program's skins: for each of the three skinned windows its size, the rectangle of
// every control (written into the layout INI files) and how the control is drawn into the window's pictures.
// The pictures are painted from the same rectangles, so the layout files and the pictures cannot disagree.

#include <QColor>
#include <QRect>
#include <QString>

#include <string>
#include <vector>

namespace keyvane::skingen {

// How a control looks in the window's pictures.
enum class Look {
    None,          // placed only; the program draws it (labels, lists, edit fields, lighting bitmaps)
    KeyCap,        // a key of the keyboard; disable picture = assigned mark, colour pictures = light off / on
    Plate,         // push button; disable picture = dimmed
    Toggle,        // choice button; disable picture = chosen (checked profile, report rate)
    Led,           // lock indicator; over picture = lit
    FlipIndicator, // disable picture = flipped
    ArrowSpot,     // arrow whose picture comes from Arrow.jpg
    Wordmark,      // the web-link brand text
    Logo,          // the maker's-page mark (shaped by logo_mask.bmp)
    Emblem,        // a disabled picture button that shows the page or window emblem
    Tab,           // editor page button; down picture = the page shown
};

enum class Glyph {
    None,
    Close,
    Minimise,
    Menu,
    Help,
    ChevronLeft,
    ChevronRight,
    Plus,
    Minus,
    Folder,
    Trash,
    Check,
    Cross,
    Apply,
    Eraser,
    Keyboard,
    Record,
    Top,
    Up,
    Down,
    Bottom,
    Key,
    Macro,
    Note,
    Function,
    Profiles,
    Reset,
    CapsLock,
    NumLock,
    ScrollLock,
    Bank,
};

// Picture sets a control is drawn into (bit mask). The main window and the profile manager have one set each;
// the editor has one per page.
enum PictureSet : unsigned {
    kSetMain = 1u << 0,
    kSetProfile = 1u << 1,
    kSetKey = 1u << 2,
    kSetMacro = 1u << 3,
    kSetMacro2 = 1u << 4,
    kSetMedia = 1u << 5,
    kSetFunction = 1u << 6,
};

enum class State { Normal, Over, Down, Disable, Colour0, Colour1 };

struct Element {
    std::string key; // layout key in section BUTTONINFO
    QRect rect;      // in the window's client area
    Look look = Look::None;
    QString legend;      // main legend (key caps, report rate)
    QString shiftLegend; // upper legend of a two-legend key cap
    Glyph glyph = Glyph::None;
    unsigned sets = 0; // picture sets the element is drawn into
    // Key caps: the parts the painted cap covers (window coordinates). One part is the rectangle itself; the
    // two-row ISO Enter has its top row and its stem (the stem is the rectangle, the button's clickable area).
    std::vector<QRect> cap;
    bool imageButton = false; // placed and skinned: cut from the state pictures
};

// A state picture of a window: the file written and what it shows.
struct StatePicture {
    std::string file;
    PictureSet set;
    State state;
};

// A stand-alone bitmap of the lighting panel; its size is the size of the control that shows it.
enum class BitmapKind {
    Slider,       // param: position, param2: number of positions
    Progress,     // param: frame 1..10
    Brush,        // param: 1 colour brush, 2 base-colour brush; selected flag
    Colourful,    // selected = multicolour on
    Palette,      // colour in `colour`; selected flag
    Direction,    // glyph in `glyph` (Up/Down/ChevronLeft/ChevronRight/Plus = spread/Minus = converge)
    LightingView, // selected = on
    Preset,       // colour in `colour`
};

struct Bitmap {
    std::string file;
    std::string controlKey;
    BitmapKind kind;
    int param = 0;
    int param2 = 0;
    bool selected = false;
    QColor colour;
    Glyph glyph = Glyph::None;
};

struct WindowSkin {
    std::string layoutFile; // Main.ini, Profile.ini, Composite.ini
    QSize size;
    std::string background; // SCREEN Main
    std::string mask;       // SCREEN Mask
    std::string link;       // SCREEN Link (main window only)
    std::vector<Element> elements;
    std::vector<StatePicture> pictures;
    std::vector<std::pair<std::string, QRect>> offsets; // BUTTONINFO2
    std::vector<Bitmap> bitmaps;
    QRect keyboardArea;                    // main window: the drawn keyboard body, which holds every key cap
    bool backgroundIsStatePicture = false; // background is one of `pictures`, else painted without controls

    const Element* Find(const std::string& key) const;
};

// Pitch of a 1u key in the main window's pictures, in pixels.
inline constexpr int kKeyUnit = 40;

// Arrow.jpg: one cell per (direction, side, frame); the cell size is the size of LEFT_ARROW.
inline constexpr int kArrowFrames = 4;

struct SkinDescription {
    WindowSkin main;
    WindowSkin profile;
    WindowSkin composite;
};

// Builds the description. Fails (throws std::logic_error) when a key button of the view has no place on the
// drawn keyboard, so a change to the key-button table cannot silently leave a key out.
SkinDescription DescribeSkins();

} // namespace keyvane::skingen
