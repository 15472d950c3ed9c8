/*
 * Holds the fixed table of main-view key buttons and answers lookups on it by position, dialog
 * control or key code. Each lookup returns a pointer into the constant table, or nullptr. Position
 * lookup indexes the array directly, so it depends on row i carrying position i. Control and code
 * lookups scan the rows. ColourSlotOfButton handles the G-key and Fn buttons, which have no rows,
 * before it falls back to the control lookup.
 */
#include "model/KeyButtons.h"

#include <array>

namespace keyvane::model {
namespace {

// position, control, key code, colour slot
constexpr std::array<KeyButton, kKeyButtonCount> kKeyButtons{{
    {0, 1058, 0x01E, 11},   {1, 1075, 0x030, 52},   {2, 1073, 0x02E, 36},   {3, 1060, 0x020, 27},
    {4, 1046, 0x012, 26},   {5, 1061, 0x021, 35},   {6, 1062, 0x022, 43},   {7, 1063, 0x023, 51},
    {8, 1051, 0x017, 66},   {9, 1064, 0x024, 59},   {10, 1065, 0x025, 67},  {11, 1066, 0x026, 75},
    {12, 1077, 0x032, 68},  {13, 1076, 0x031, 60},  {14, 1052, 0x018, 74},  {15, 1053, 0x019, 82},
    {16, 1044, 0x010, 10},  {17, 1047, 0x013, 34},  {18, 1059, 0x01F, 19},  {19, 1048, 0x014, 42},
    {20, 1050, 0x016, 58},  {21, 1074, 0x02F, 44},  {22, 1045, 0x011, 18},  {23, 1072, 0x02D, 28},
    {24, 1049, 0x015, 50},  {25, 1071, 0x02C, 20},  {26, 1030, 0x002, 9},   {27, 1031, 0x003, 17},
    {28, 1032, 0x004, 25},  {29, 1033, 0x005, 33},  {30, 1034, 0x006, 41},  {31, 1035, 0x007, 49},
    {32, 1036, 0x008, 57},  {33, 1037, 0x009, 65},  {34, 1038, 0x00A, 73},  {35, 1039, 0x00B, 81},
    {36, 1070, 0x01C, 107}, {37, 1022, 0x001, 0},   {38, 1043, 0x00E, 105}, {39, 1056, 0x00F, 2},
    {40, 1090, 0x039, 45},  {41, 1040, 0x00C, 89},  {42, 1041, 0x00D, 97},  {43, 1054, 0x01A, 90},
    {44, 1055, 0x01B, 98},  {45, 1042, 0x02B, 99},  {46, 1067, 0x027, 83},  {47, 1068, 0x028, 91},
    {48, 1029, 0x029, 1},   {49, 1078, 0x033, 76},  {50, 1079, 0x034, 84},  {51, 1080, 0x035, 92},
    {52, 1010, 0x03B, 8},   {53, 1011, 0x03C, 16},  {54, 1012, 0x03D, 24},  {55, 1013, 0x03E, 32},
    {56, 1014, 0x03F, 40},  {57, 1015, 0x040, 48},  {58, 1023, 0x041, 56},  {59, 1024, 0x042, 64},
    {60, 1025, 0x043, 72},  {61, 1026, 0x044, 80},  {62, 1027, 0x057, 88},  {63, 1028, 0x058, 96},
    {64, 1091, 0x137, 104}, {65, 1093, 0x045, 120}, {66, 1094, 0x152, 113}, {67, 1097, 0x153, 114},
    {68, 1095, 0x147, 121}, {69, 1098, 0x14F, 122}, {70, 1096, 0x149, 115}, {71, 1099, 0x151, 123},
    {72, 1103, 0x148, 116}, {73, 1101, 0x150, 117}, {74, 1100, 0x14B, 109}, {75, 1102, 0x14D, 125},
    {76, 1092, 0x046, 112}, {77, 1069, 0x03A, 3},   {78, 1088, 0x15D, 93},  {79, 1083, 0x01D, 5},
    {80, 1089, 0x11D, 101}, {81, 1082, 0x02A, 4},   {82, 1081, 0x036, 108}, {83, 1085, 0x038, 21},
    {84, 1086, 0x138, 77},  {85, 1084, 0x15B, 13},  {86, 1087, 0x15C, 255}, {87, 1115, 0x04F, 124},
    {88, 1116, 0x050, 94},  {89, 1117, 0x051, 102}, {90, 1112, 0x04B, 62},  {91, 1113, 0x04C, 70},
    {92, 1114, 0x04D, 78},  {93, 1108, 0x047, 38},  {94, 1109, 0x048, 46},  {95, 1110, 0x049, 54},
    {96, 1120, 0x052, 110}, {97, 1104, 0x145, 6},   {98, 1118, 0x11C, 126}, {99, 1119, 0x053, 118},
    {100, 1105, 0x135, 14}, {101, 1106, 0x037, 22}, {102, 1107, 0x04A, 30}, {103, 1111, 0x04E, 86},
    {104, 1199, 0x056, 12},
}};

} // namespace

// The span has fixed extent 105 and views a namespace-scope constant with static storage, so
// callers may keep it, or pointers into it, for the whole run.
std::span<const KeyButton, kKeyButtonCount> KeyButtonTable()
{
    return kKeyButtons;
}

const KeyButton* KeyButtonAtPosition(std::size_t position)
{
    // Indexes directly instead of comparing the position field: position 104 gives the last row
    // (key 0x056), and 105 or more gives nullptr.
    return position < kKeyButtons.size() ? &kKeyButtons[position] : nullptr;
}

const KeyButton* KeyButtonOfControl(unsigned control)
{
    // The scan never stops early, so when two rows share a control the later row is the one
    // returned.
    const KeyButton* found = nullptr;
    for (const KeyButton& button : kKeyButtons) {
        if (button.control == control)
            found = &button;
    }
    return found;
}

const KeyButton* KeyButtonOfCode(KeyCode code)
{
    // No row carries key 0, so this early return gives what the scan would, without walking the
    // table.
    if (code == kNoKey)
        return nullptr;
    for (const KeyButton& button : kKeyButtons) {
        if (button.key == code)
            return &button;
    }
    return nullptr;
}

std::uint8_t ColourSlotOfButton(unsigned control)
{
    // The G-key and Fn controls have no rows, so they are tested before the row lookup. For
    // example, control 1140 is G-key index 5 and gets slot 125, the same slot the row for key
    // 0x14D holds.
    if (GKeyIndexOfControl(control) >= 0)
        return kGKeyColourSlot;
    if (control == kFnButtonControl)
        return kFnColourSlot;
    const KeyButton* button = KeyButtonOfControl(control);
    // An unknown control falls back to slot 0. A row's slot is returned as stored, including 255
    // for the row of key 0x15C, which lies outside the colour table.
    return button ? button->colourSlot : 0;
}

} // namespace keyvane::model
