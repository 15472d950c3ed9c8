// The constant tables of the key catalogue. Everything else in the catalogue is computed from these.

#include "model/KeyCatalogue.h"

namespace keyvane::model {
namespace {

// One listed slot of the catalogue. buildCatalogue copies each row into the record at its slot and
// leaves every unlisted slot empty.
struct CatalogueRow {
    // Must be below 256. No row lists slot 0, so slot 0 stays empty, and CodeOfUsage relies on
    // that when a usage resolves to target 0. Slot 182 (code 0x136) repeats slot 54 (code 0x036)
    // field for field.
    KeySlot slot;
    // Several slots share values: 0x0D on Enter and Num Enter, 0xA1 on both Right Shift slots,
    // 0x2C on Sys Req and Print Screen, and 0xFF on six slots. CodeOfVirtualKey either returns the
    // lowest such slot or refuses the value outright.
    VirtualKey virtualKey;
    // 0-110 for selectable keys and 0x8001 on for the rest. KeyId 103 appears twice, and
    // CodeOfKeyId resolves it to slot 54.
    KeyId keyId;
    // 0x00 marks rows the firmware gives no code (Sys Req, F13, the pan and double-click rows, and
    // the office functions without one), and UsageOfCode gives them no usage. Shared codes, such
    // as 0x48 on Pause and Break or 0xE5 on both Right Shift slots, resolve to the lowest slot in
    // reverse lookups.
    DeviceCode deviceCode;
    // Empty only for slot 100, so that key's name falls back to the UNKNOWN_KEY text.
    std::string_view nameKey;
    // Kept in the record but never read by the name lookups, which take their text from the
    // language file through the name key.
    std::string_view label;
};

// slot, virtual key, KeyId, device code, name key, English label. Slots not listed are empty.
constexpr CatalogueRow kCatalogueRows[] = {
    {1, 0x1B, 37, 0x29, "IDS_KEYBOARD_ESC", "Esc"},
    {2, 0x31, 26, 0x1E, "IDS_KEYBOARD_1", "1"},
    {3, 0x32, 27, 0x1F, "IDS_KEYBOARD_2", "2"},
    {4, 0x33, 28, 0x20, "IDS_KEYBOARD_3", "3"},
    {5, 0x34, 29, 0x21, "IDS_KEYBOARD_4", "4"},
    {6, 0x35, 30, 0x22, "IDS_KEYBOARD_5", "5"},
    {7, 0x36, 31, 0x23, "IDS_KEYBOARD_6", "6"},
    {8, 0x37, 32, 0x24, "IDS_KEYBOARD_7", "7"},
    {9, 0x38, 33, 0x25, "IDS_KEYBOARD_8", "8"},
    {10, 0x39, 34, 0x26, "IDS_KEYBOARD_9", "9"},
    {11, 0x30, 35, 0x27, "IDS_KEYBOARD_0", "0"},
    {12, 0xBD, 41, 0x2D, "IDS_KEYBOARD_MINUS", "-"},
    {13, 0xBB, 42, 0x2E, "IDS_KEYBOARD_EQU", "="},
    {14, 0x08, 38, 0x2A, "IDS_KEYBOARD_BS", "Backspace"},
    {15, 0x09, 39, 0x2B, "IDS_KEYBOARD_TAB", "Tab"},
    {16, 0x51, 16, 0x14, "IDS_KEYBOARD_Q", "Q"},
    {17, 0x57, 22, 0x1A, "IDS_KEYBOARD_W", "W"},
    {18, 0x45, 4, 0x08, "IDS_KEYBOARD_E", "E"},
    {19, 0x52, 17, 0x15, "IDS_KEYBOARD_R", "R"},
    {20, 0x54, 19, 0x17, "IDS_KEYBOARD_T", "T"},
    {21, 0x59, 24, 0x1C, "IDS_KEYBOARD_Y", "Y"},
    {22, 0x55, 20, 0x18, "IDS_KEYBOARD_U", "U"},
    {23, 0x49, 8, 0x0C, "IDS_KEYBOARD_I", "I"},
    {24, 0x4F, 14, 0x12, "IDS_KEYBOARD_O", "O"},
    {25, 0x50, 15, 0x13, "IDS_KEYBOARD_P", "P"},
    {26, 0xDB, 43, 0x2F, "IDS_KEYBOARD_SB1", "["},
    {27, 0xDD, 44, 0x30, "IDS_KEYBOARD_SB2", "]"},
    {28, 0x0D, 36, 0x28, "IDS_KEYBOARD_ENTER", "Enter"},
    {29, 0xA2, 98, 0xE0, "IDS_KEYBOARD_LCTRL", "Ctrl"},
    {30, 0x41, 0, 0x04, "IDS_KEYBOARD_A", "A"},
    {31, 0x53, 18, 0x16, "IDS_KEYBOARD_S", "S"},
    {32, 0x44, 3, 0x07, "IDS_KEYBOARD_D", "D"},
    {33, 0x46, 5, 0x09, "IDS_KEYBOARD_F", "F"},
    {34, 0x47, 6, 0x0A, "IDS_KEYBOARD_G", "G"},
    {35, 0x48, 7, 0x0B, "IDS_KEYBOARD_H", "H"},
    {36, 0x4A, 9, 0x0D, "IDS_KEYBOARD_J", "J"},
    {37, 0x4B, 10, 0x0E, "IDS_KEYBOARD_K", "K"},
    {38, 0x4C, 11, 0x0F, "IDS_KEYBOARD_L", "L"},
    {39, 0xBA, 46, 0x33, "IDS_KEYBOARD_SEM", ";"},
    {40, 0xDE, 47, 0x34, "IDS_KEYBOARD_QUOT", "'"},
    {41, 0xC0, 48, 0x35, "IDS_KEYBOARD_AID1", "backquote"},
    {42, 0xA0, 99, 0xE1, "IDS_KEYBOARD_LSHIFT", "Shift"},
    {43, 0xDC, 45, 0x31, "IDS_KEYBOARD_AV", "backslash"},
    {44, 0x5A, 25, 0x1D, "IDS_KEYBOARD_Z", "Z"},
    {45, 0x58, 23, 0x1B, "IDS_KEYBOARD_X", "X"},
    {46, 0x43, 2, 0x06, "IDS_KEYBOARD_C", "C"},
    {47, 0x56, 21, 0x19, "IDS_KEYBOARD_V", "V"},
    {48, 0x42, 1, 0x05, "IDS_KEYBOARD_B", "B"},
    {49, 0x4E, 13, 0x11, "IDS_KEYBOARD_N", "N"},
    {50, 0x4D, 12, 0x10, "IDS_KEYBOARD_M", "M"},
    {51, 0xBC, 49, 0x36, "IDS_KEYBOARD_COMMA", ","},
    {52, 0xBE, 50, 0x37, "IDS_KEYBOARD_PER", "."},
    {53, 0xBF, 51, 0x38, "IDS_KEYBOARD_VIR", "/"},
    {54, 0xA1, 103, 0xE5, "IDS_KEYBOARD_RSHIFT", "Right Shift"},
    {55, 0x6A, 81, 0x55, "IDS_KEYBOARD_S_AST", "Num *"},
    {56, 0xA4, 100, 0xE2, "IDS_KEYBOARD_LALT", "Alt"},
    {57, 0x20, 40, 0x2C, "IDS_KEYBOARD_SPACE", "Space"},
    {58, 0x14, 78, 0x39, "IDS_KEYBOARD_CAPS", "Caps Lock"},
    {59, 0x70, 52, 0x3A, "IDS_KEYBOARD_F1", "F1"},
    {60, 0x71, 53, 0x3B, "IDS_KEYBOARD_F2", "F2"},
    {61, 0x72, 54, 0x3C, "IDS_KEYBOARD_F3", "F3"},
    {62, 0x73, 55, 0x3D, "IDS_KEYBOARD_F4", "F4"},
    {63, 0x74, 56, 0x3E, "IDS_KEYBOARD_F5", "F5"},
    {64, 0x75, 57, 0x3F, "IDS_KEYBOARD_F6", "F6"},
    {65, 0x76, 58, 0x40, "IDS_KEYBOARD_F7", "F7"},
    {66, 0x77, 59, 0x41, "IDS_KEYBOARD_F8", "F8"},
    {67, 0x78, 60, 0x42, "IDS_KEYBOARD_F9", "F9"},
    {68, 0x79, 61, 0x43, "IDS_KEYBOARD_F10", "F10"},
    {69, 0x13, 65, 0x48, "IDS_KEYBOARD_PAUSE", "Pause"},
    {70, 0x91, 77, 0x47, "IDS_KEYBOARD_SCROLL", "Scroll Lock"},
    {71, 0x67, 91, 0x5F, "IDS_KEYBOARD_S_7", "Num 7"},
    {72, 0x68, 92, 0x60, "IDS_KEYBOARD_S_8", "Num 8"},
    {73, 0x69, 93, 0x61, "IDS_KEYBOARD_S_9", "Num 9"},
    {74, 0x6D, 82, 0x56, "IDS_KEYBOARD_S_MINUS", "Num -"},
    {75, 0x64, 88, 0x5C, "IDS_KEYBOARD_S_4", "Num 4"},
    {76, 0x65, 89, 0x5D, "IDS_KEYBOARD_S_5", "Num 5"},
    {77, 0x66, 90, 0x5E, "IDS_KEYBOARD_S_6", "Num 6"},
    {78, 0x6B, 83, 0x57, "IDS_KEYBOARD_S_PLUS", "Num +"},
    {79, 0x61, 85, 0x59, "IDS_KEYBOARD_S_1", "Num 1"},
    {80, 0x62, 86, 0x5A, "IDS_KEYBOARD_S_2", "Num 2"},
    {81, 0x63, 87, 0x5B, "IDS_KEYBOARD_S_3", "Num 3"},
    {82, 0x60, 94, 0x62, "IDS_KEYBOARD_S_0", "Num 0"},
    {83, 0x6E, 95, 0x63, "IDS_KEYBOARD_S_DEL", "Num ."},
    {84, 0x2C, 0x8012, 0x00, "IDS_KEYBOARD_SYSREQ", "Sys Req"},
    {86, 0xE2, 96, 0x64, "IDS_KEYBOARD_K45", "K45"},
    {87, 0x7A, 62, 0x44, "IDS_KEYBOARD_F11", "F11"},
    {88, 0x7B, 63, 0x45, "IDS_KEYBOARD_F12", "F12"},
    {100, 0x7C, 0x802D, 0x00, "", "F13"},
    {112, 0xFF, 0x8018, 0x88, "IDS_KEYBOARD_ROMA", "ROMA (133)"},
    {113, 0xE9, 0x8019, 0x91, "IDS_KEYBOARD_KL", "KL"},
    {114, 0xFF, 0x801A, 0x90, "IDS_KEYBOARD_KR", "KR"},
    {115, 0xC1, 0x8014, 0x87, "IDS_KEYBOARD_K56", "K56"},
    {121, 0xFF, 0x8017, 0x8A, "IDS_KEYBOARD_CHG", "CHG (132)"},
    {123, 0xEB, 0x8016, 0x8B, "IDS_KEYBOARD_N_CHG", "N-CHG (131)"},
    {125, 0xFF, 0x8013, 0x89, "IDS_KEYBOARD_K14", "K14"},
    {126, 0xC2, 0x8015, 0x85, "IDS_KEYBOARD_K107", "K107"},
    {144, 0xB1, 0x8021, 0xD0, "MEDIA_PREV_TRACK_4", "Prev Track"},
    {153, 0xB0, 0x8022, 0xD1, "MEDIA_Next_TRACK_5", "Next Track"},
    {156, 0x0D, 84, 0x58, "IDS_KEYBOARD_S_ENTER", "Num Enter"},
    {157, 0xA3, 102, 0xE4, "IDS_KEYBOARD_RCTRL", "Right Ctrl"},
    {160, 0xAD, 0x8025, 0xCD, "MEDIA_MUTE_8", "Mute"},
    {161, 0xB7, 0x801C, 0xC4, "MEDIA_CALC_17", "Calc"},
    {162, 0xB3, 0x801F, 0xCE, "MEDIA_PALY_PAUSE_2", "Play/Pause"},
    {164, 0xB2, 0x8020, 0xCF, "MEDIA_STOP_PALY_3", "Stop Play"},
    {174, 0xAE, 0x8024, 0xC1, "MEDIA_V_LOW_6", "V-"},
    {176, 0xAF, 0x8023, 0xC0, "MEDIA_V_ADD_7", "V+"},
    {178, 0xAC, 0x8026, 0xC7, "MEDIA_WWW_HOME_9", "WWW Home"},
    {181, 0x6F, 80, 0x54, "IDS_KEYBOARD_S_VIR", "Num /"},
    {182, 0xA1, 103, 0xE5, "IDS_KEYBOARD_RSHIFT", "Right Shift"},
    {183, 0x2C, 64, 0x46, "IDS_KEYBOARD_PRINT", "Print Screen"},
    {184, 0xA5, 104, 0xE6, "IDS_KEYBOARD_RALT", "Right Alt"},
    {197, 0x90, 79, 0x53, "IDS_KEYBOARD_NUM", "Num Lock"},
    {198, 0x03, 66, 0x48, "IDS_KEYBOARD_BREAK", "Break"},
    {199, 0x24, 69, 0x4A, "IDS_KEYBOARD_HOME", "Home"},
    {200, 0x26, 73, 0x52, "IDS_KEYBOARD_UP", "↑"},
    {201, 0x21, 71, 0x4B, "IDS_KEYBOARD_PAGE_UP", "Page Up"},
    {203, 0x25, 75, 0x50, "IDS_KEYBOARD_LEFT", "←"},
    {205, 0x27, 76, 0x4F, "IDS_KEYBOARD_RIGHT", "→"},
    {207, 0x23, 70, 0x4D, "IDS_KEYBOARD_END", "End"},
    {208, 0x28, 74, 0x51, "IDS_KEYBOARD_DOWN", "↓"},
    {209, 0x22, 72, 0x4E, "IDS_KEYBOARD_PAGE_DOWN", "Page Down"},
    {210, 0x2D, 67, 0x49, "IDS_KEYBOARD_INSERT", "Insert"},
    {211, 0x2E, 68, 0x4C, "IDS_KEYBOARD_DELETE", "Delete"},
    {219, 0x5B, 101, 0xE3, "IDS_KEYBOARD_LWIN", "Win"},
    {220, 0x5C, 105, 0xE7, "IDS_KEYBOARD_RWIN", "Right Win"},
    {221, 0x5D, 97, 0x65, "IDS_KEYBOARD_APP", "App"},
    {222, 0xFF, 0x8001, 0x81, "IDS_KEYBOARD_POWER", "Power"},
    {223, 0x5F, 0x8002, 0x82, "IDS_KEYBOARD_SLEEP", "Sleep"},
    {225, 0xD1, 109, 0xF4, "IDS_KEYBOARD_ROLL_UP", "Roll Up"},
    {226, 0xD2, 110, 0xF5, "IDS_KEYBOARD_ROLL_DOWN", "Roll Down"},
    {227, 0xFF, 0x8003, 0x83, "IDS_KEYBOARD_WAKE", "Wake"},
    {229, 0xAA, 0x802C, 0xC6, "MEDIA_WWW_SEARCH_15", "WWW Search"},
    {230, 0xAB, 0x802B, 0xCC, "MEDIA_WWW_FAVORITE_14", "WWW Favorite"},
    {231, 0xA8, 0x8027, 0xCB, "MEDIA_WWW_REFRESH_10", "WWW Refresh"},
    {232, 0xA9, 0x8028, 0xCA, "MEDIA_WWW_STOP_11", "WWW Stop"},
    {233, 0xA7, 0x802A, 0xC9, "MEDIA_WWW_FORWARD_13", "WWW Forward"},
    {234, 0xA6, 0x8029, 0xC8, "MEDIA_WWW_BACK_12", "WWW Back"},
    {235, 0xB6, 0x801B, 0xC5, "MEDIA_MY_PC_16", "My PC"},
    {236, 0xB4, 0x801D, 0xC3, "MEDIA_MAIL_18", "Mail"},
    {237, 0xB5, 0x801E, 0xC2, "MEDIA_PALYER_1", "Media Player"},
    {238, 0x88, 0x8005, 0x00, "IDS_KEYBOARD_MOU_PANLEFT", "Pan Left"},
    {239, 0x89, 0x8006, 0x00, "IDS_KEYBOARD_MOU_PANRIGHT", "Pan Right"},
    {240, 0x8A, 0x8004, 0x00, "IDS_KEYBOARD_MOU_DBCLICK", "Double Click"},
    {241, 0x01, 106, 0xF1, "IDS_KEYBOARD_MOU_LEFT", "Left Button"},
    {242, 0x02, 107, 0xF2, "IDS_KEYBOARD_MOU_RIGHT", "Right Button"},
    {243, 0x04, 108, 0xF3, "IDS_KEYBOARD_MOU_MIDDLE", "Middle Button"},
    {244, 0x8B, 0x8007, 0xD2, "IDS_KEYBOARD_FUNC_ZOOMOUT", "Zoom-"},
    {245, 0x8C, 0x8008, 0xD3, "IDS_KEYBOARD_FUNC_ZOOMIN", "Zoom+"},
    {246, 0x97, 0x8009, 0x00, "IDS_KEYBOARD_FUNC_COPY", "Copy"},
    {247, 0x98, 0x800A, 0x00, "IDS_KEYBOARD_FUNC_CUT", "Cut"},
    {248, 0x99, 0x800B, 0x00, "IDS_KEYBOARD_FUNC_PASTE", "Paste"},
    {249, 0x9A, 0x800C, 0x00, "IDS_KEYBOARD_FUNC_MINI", "Minimize"},
    {250, 0x9B, 0x800D, 0x00, "IDS_KEYBOARD_FUNC_MAXI", "Maximize"},
    {251, 0x9C, 0x800E, 0xD4, "IDS_KEYBOARD_FUNC_WORD", "Word"},
    {252, 0x9D, 0x800F, 0xD5, "IDS_KEYBOARD_FUNC_EXCEL", "Excel"},
    {253, 0x9E, 0x8010, 0x00, "IDS_KEYBOARD_FUNC_POWERPOINT", "PowerPoint"},
    {254, 0x9F, 0x8011, 0x00, "IDS_KEYBOARD_FUNC_CALENDAR", "Calendar"},
};

// Made constexpr so kCatalogue is built during compilation. A row with a slot of 256 or more would
// be an out-of-bounds write during constant evaluation and stop the build instead of running.
constexpr std::array<KeyRecord, kCatalogueSlots> buildCatalogue()
{
    // Value-initialisation gives every record its member defaults, KeyId 0xFFFF and device code 0,
    // so each unlisted slot reads as empty.
    std::array<KeyRecord, kCatalogueSlots> records{};
    // Rows are applied in table order, so if two rows named the same slot the later one would
    // replace the earlier.
    for (const CatalogueRow& row : kCatalogueRows)
        records[row.slot] = KeyRecord{row.virtualKey, row.keyId, row.deviceCode, row.nameKey, row.label};
    return records;
}

// A namespace-scope constant with static storage, so the spans and record references handed out by
// Catalogue and RecordOfSlot stay valid for the whole run.
constexpr std::array<KeyRecord, kCatalogueSlots> kCatalogue = buildCatalogue();

// Device code 0xC0 + n stands for entry n.
constexpr std::array<std::uint16_t, kConsumerTableSize> kConsumerUsages{
    0x0E9, // 0xC0 V+
    0x0EA, // 0xC1 V-
    0x183, // 0xC2 Media Player
    0x18A, // 0xC3 Mail
    0x192, // 0xC4 Calc
    0x194, // 0xC5 My PC
    0x221, // 0xC6 WWW Search
    0x223, // 0xC7 WWW Home
    0x224, // 0xC8 WWW Back
    0x225, // 0xC9 WWW Forward
    0x226, // 0xCA WWW Stop
    0x227, // 0xCB WWW Refresh
    0x22A, // 0xCC WWW Favorite
    0x0E2, // 0xCD Mute
    0x0CD, // 0xCE Play/Pause
    0x0B7, // 0xCF Stop Play
    0x0B6, // 0xD0 Prev Track
    0x0B5, // 0xD1 Next Track
    // entries 18-31 unused
};

// The value of a multimedia assignment is an entry number here, so reordering this list changes
// what stored assignments mean; its order differs from the consumer table's. Each usage matches
// the consumer usage of its key's device code: key 0x16D is slot 237 with device code 0xC2, and
// consumer entry 2 is 0x183. MultimediaEntryOfUsage(0x0E2) gives entry 7.
constexpr std::array<MultimediaEntry, kMultimediaCount> kMultimedia{{
    {0x16D, 0x183}, // 0 Media Player
    {0x122, 0x0CD}, // 1 Play/Pause
    {0x124, 0x0B7}, // 2 Stop Play
    {0x110, 0x0B6}, // 3 Prev Track
    {0x119, 0x0B5}, // 4 Next Track
    {0x12E, 0x0EA}, // 5 V-
    {0x130, 0x0E9}, // 6 V+
    {0x120, 0x0E2}, // 7 Mute
    {0x132, 0x223}, // 8 WWW Home
    {0x167, 0x227}, // 9 WWW Refresh
    {0x168, 0x226}, // 10 WWW Stop
    {0x16A, 0x224}, // 11 WWW Back
    {0x169, 0x225}, // 12 WWW Forward
    {0x166, 0x22A}, // 13 WWW Favorite
    {0x165, 0x221}, // 14 WWW Search
    {0x16B, 0x194}, // 15 My PC
    {0x121, 0x192}, // 16 Calc
    {0x16C, 0x18A}, // 17 Mail
}};

// The order matters, because CodeOfModifierMask takes the first row whose bit is set. Each bit is
// 1 << (device code - 0xE0) of its key: Right Ctrl 0x11D is slot 157 with device code 0xE4, which
// gives bit 0x10.
constexpr std::array<ModifierKey, kModifierCount> kModifiers{{
    {0x01, 0x01D}, // Left Ctrl
    {0x02, 0x02A}, // Left Shift
    {0x04, 0x038}, // Left Alt
    {0x08, 0x15B}, // Left Win
    {0x10, 0x11D}, // Right Ctrl
    {0x20, 0x036}, // Right Shift
    {0x40, 0x138}, // Right Alt
    {0x80, 0x15C}, // Right Win
}};

} // namespace

// A fixed-extent span over the constant table, with no copy; its extent matches kCatalogueSlots.
std::span<const KeyRecord, kCatalogueSlots> Catalogue()
{
    return kCatalogue;
}

// Only 18 initialisers are given, and aggregate initialisation zero-fills entries 18-31, which
// CodeOfUsage and ConsumerUsageOfDeviceCode treat as unused.
std::span<const std::uint16_t, kConsumerTableSize> ConsumerUsages()
{
    return kConsumerUsages;
}

// Spans the 18 entries in entry-number order; the lookups return the position found here as the
// entry number.
std::span<const MultimediaEntry, kMultimediaCount> MultimediaList()
{
    return kMultimedia;
}

// Spans the modifiers in bit order 0x01 to 0x80; both modifier lookups scan it from the front.
std::span<const ModifierKey, kModifierCount> ModifierKeys()
{
    return kModifiers;
}

} // namespace keyvane::model
