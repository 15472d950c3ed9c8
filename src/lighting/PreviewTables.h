#pragma once

// Constant tables of the lighting preview: where the keys sit, the orders the effects walk them in, the colour
// palette and the level curves. Button identifiers are the keyboard view's control numbers; 255 marks an empty
// cell.

#include <array>
#include <cstdint>

namespace keyvane::lighting::preview {

inline constexpr int kGridRows = 6;
inline constexpr int kGridColumns = 23;
inline constexpr std::uint16_t kNoKey = 255;
inline constexpr int kHueCount = 192;

// clang-format off
// Grid of the board as the keyboard window shows it, row 0 the function-key row; keys wider or taller than one
// cell fill several cells. Columns 16-18 hold the navigation keys, the arrows and Fn (left of the Up arrow),
// 19-22 the numeric pad; Right Win sits between Alt Gr and Menu.
inline constexpr std::array<std::array<std::uint16_t, kGridColumns>, kGridRows> kGrid{{
    { 255,  255, 1022, 1010, 1011, 1012, 1013,  255, 1014, 1015, 1023, 1024,
     1025, 1026, 1027, 1028, 1091, 1092, 1093,  255,  255,  255,  255}, // row 0
    { 255, 1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039,
     1040, 1041, 1043, 1043, 1094, 1095, 1096, 1104, 1105, 1106, 1107}, // row 1
    { 255, 1056, 1044, 1045, 1046, 1047, 1048, 1049, 1050, 1051, 1052, 1053,
     1054, 1055, 1070, 1070, 1097, 1098, 1099, 1108, 1109, 1110, 1111}, // row 2
    { 255, 1069, 1058, 1059, 1060, 1061, 1062, 1063, 1064, 1065, 1066, 1067,
     1068, 1042,  255,  255,  255,  255,  255, 1112, 1113, 1114, 1111}, // row 3
    {1082, 1199, 1071, 1072, 1073, 1074, 1075, 1076, 1077, 1078, 1079, 1080,
     1081,  255,  255,  255, 1174, 1103,  255, 1115, 1116, 1117, 1118}, // row 4
    {1083, 1084, 1085,  255,  255,  255, 1090,  255,  255, 1086, 1086, 1087,
     1088,  255, 1089, 1089, 1100, 1101, 1102, 1120, 1120, 1119, 1118}, // row 5
}};

// Keys that share a grid cell with others: the G-keys stand in a column left of the board and take the light of
// column 0 at about their height.
struct SharedCell {
    std::uint16_t control;
    std::uint8_t row;
    std::uint8_t column;
};
inline constexpr int kSharedCellCount = 9;
inline constexpr std::array<SharedCell, kSharedCellCount> kSharedCells{{
    {1000, 0, 0},
    {1001, 0, 0},
    {1002, 1, 0},
    {1003, 2, 0},
    {1004, 2, 0},
    {1140, 3, 0},
    {1141, 4, 0},
    {1142, 4, 0},
    {1143, 5, 0},
}};

// A path over the board through every lit button: the 105 keys of the board from the top-right corner, then Fn
// and the nine G-keys.
inline constexpr int kSnakeLength = 115;
inline constexpr int kBoardPathLength = 105; // the keys of the board, before Fn and the G-keys
inline constexpr std::array<std::uint16_t, kSnakeLength> kSnake{
    1093, 1092, 1091, 1028, 1027, 1026, 1025, 1024, 1023, 1015, 1014, 1013, 1012, 1011, 1010, 1022, 1029, 1056,
    1069, 1082, 1083, 1084, 1085, 1090, 1086, 1087, 1088, 1089, 1100, 1101, 1102, 1120, 1119, 1118, 1111, 1107,
    1106, 1105, 1104, 1096, 1095, 1094, 1043, 1041, 1040, 1039, 1038, 1037, 1036, 1035, 1034, 1033, 1032, 1031,
    1030, 1044, 1058, 1199, 1071, 1072, 1073, 1074, 1075, 1076, 1077, 1078, 1079, 1080, 1081, 1103, 1115, 1116,
    1117, 1112, 1113, 1114, 1110, 1109, 1108, 1099, 1098, 1097, 1070, 1055, 1054, 1053, 1052, 1051, 1050, 1049,
    1048, 1047, 1046, 1045, 1059, 1060, 1061, 1062, 1063, 1064, 1065, 1066, 1067, 1068, 1042,
    1174, 1000, 1001, 1002, 1003, 1004, 1140, 1141, 1142, 1143
};

// Rising and falling ramps of the hue palette.
inline constexpr std::array<std::uint8_t, 32> kRampUp{
    1, 3, 5, 7, 10, 14, 18, 22, 26, 32, 38, 44, 50, 57, 65, 73, 81, 89, 99, 109, 119, 129, 140, 152, 164, 176, 188,
    200, 213, 227, 241, 255
};
inline constexpr std::array<std::uint8_t, 32> kRampDown{
    248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124, 114, 104, 94, 85, 77, 69, 61, 53, 47, 41, 35, 29, 24, 20,
    16, 12, 8, 6, 4, 2, 0
};

inline constexpr std::array<std::uint8_t, 96> kPulse96{
    22, 24, 27, 30, 33, 36, 39, 42, 45, 49, 53, 57, 61, 65, 69, 73, 77, 81, 85, 89, 94, 99, 104, 109, 114, 119, 124,
    129, 134, 140, 146, 152, 158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255, 255,
    248, 241, 234, 227, 220, 213, 206, 200, 194, 188, 182, 176, 170, 164, 158, 152, 146, 140, 134, 129, 124, 119,
    114, 109, 104, 99, 94, 89, 85, 81, 77, 73, 69, 65, 61, 57, 53, 49, 45, 42, 39, 36, 33, 30, 27, 24, 22
};

inline constexpr std::array<std::uint8_t, 129> kWave129{
    0, 4, 8, 14, 22, 33, 45, 61, 77, 94, 114, 134, 158, 182, 206, 234, 255, 248, 241, 234, 227, 220, 213, 206, 200,
    194, 188, 182, 176, 170, 164, 158, 152, 146, 140, 134, 129, 124, 119, 114, 109, 104, 99, 94, 89, 85, 81, 77, 73,
    69, 65, 61, 57, 53, 49, 45, 42, 39, 36, 33, 30, 27, 24, 22, 20, 18, 16, 14, 12, 10, 9, 8, 7, 6, 5, 4, 3, 2, 2,
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
};

inline constexpr std::array<std::uint8_t, 128> kBreath128{
    3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 22, 24, 27, 30, 33, 36, 39, 42, 45, 49, 53, 57, 61, 65,
    69, 73, 77, 81, 85, 89, 94, 99, 104, 109, 114, 119, 124, 129, 134, 140, 146, 152, 158, 164, 170, 176, 182, 188,
    194, 200, 206, 213, 220, 227, 234, 241, 248, 255, 255, 248, 241, 234, 227, 220, 213, 206, 200, 194, 188, 182,
    176, 170, 164, 158, 152, 146, 140, 134, 129, 124, 119, 114, 109, 104, 99, 94, 89, 85, 81, 77, 73, 69, 65, 61,
    57, 53, 49, 45, 42, 39, 36, 33, 30, 27, 24, 22, 20, 18, 16, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 3
};

// The board's part of mode 10's order of snake positions, read three a frame.
inline constexpr std::array<std::uint8_t, kBoardPathLength> kBoardRandomOrder{
    88, 24, 101, 57, 16, 69, 35, 34, 36, 51, 78, 18, 12, 66, 97, 9, 33, 41, 55, 52, 48, 95, 77, 70, 10, 23, 39, 3,
    102, 17, 65, 22, 31, 4, 85, 76, 15, 60, 54, 21, 83, 94, 6, 61, 49, 20, 5, 14, 68, 98, 71, 27, 81, 1, 0, 87, 46,
    75, 37, 73, 32, 79, 8, 29, 72, 56, 44, 99, 13, 47, 42, 93, 91, 80, 86, 89, 43, 28, 58, 59, 38, 53, 2, 62, 64,
    90, 96, 74, 92, 40, 25, 26, 7, 30, 50, 84, 45, 67, 19, 103, 100, 82, 11, 63, 104
};

// Mode 10's whole order: the board's, with one of the buttons after the board path (Fn, the G-keys) after
// every tenth entry, so that they sparkle among the others.
constexpr std::array<std::uint8_t, kSnakeLength> makeRandomOrder()
{
    std::array<std::uint8_t, kSnakeLength> order{};
    std::size_t out = 0;
    int extra = kBoardPathLength;
    for (std::size_t i = 0; i < kBoardRandomOrder.size(); ++i) {
        order[out++] = kBoardRandomOrder[i];
        if (i % 10 == 9 && extra < kSnakeLength)
            order[out++] = static_cast<std::uint8_t>(extra++);
    }
    while (extra < kSnakeLength)
        order[out++] = static_cast<std::uint8_t>(extra++);
    return order;
}
inline constexpr std::array<std::uint8_t, kSnakeLength> kRandomOrder = makeRandomOrder();

// Mode 14's opening script: up to six keys lit per frame.
inline constexpr std::array<std::array<std::uint16_t, 6>, 20> kScriptFrames{{
    {1022, 255, 255, 255, 255, 255},
    {1010, 1102, 255, 255, 255, 255},
    {1011, 1101, 255, 255, 255, 255},
    {1012, 1100, 1029, 255, 255, 255},
    {1013, 1089, 1030, 255, 255, 255},
    {1014, 1088, 1031, 255, 255, 255},
    {1015, 1087, 1032, 1103, 1056, 255},
    {1023, 1086, 1033, 1044, 255, 255},
    {1024, 1034, 1081, 1045, 255, 255},
    {1035, 1080, 1046, 1036, 1079, 255},
    {1047, 1070, 1037, 1078, 1048, 1068},
    {1038, 1077, 1049, 1067, 1039, 1076},
    {1050, 1066, 1052, 1064, 1065, 1051},
    {1036, 1078, 1037, 1077, 1038, 1076},
    {1039, 1063, 1053, 1049, 1066, 1036},
    {1078, 1037, 1077, 1039, 1076, 1038},
    {1063, 1053, 1049, 1066, 1050, 1065},
    {1051, 1064, 1052, 1050, 1065, 1051},
    {1064, 1053, 255, 255, 255, 255},
    {255, 255, 255, 255, 255, 255},
}};

// Mode 14's pairs of keys lit together.
inline constexpr std::array<std::array<std::uint16_t, 2>, 16> kPairs{{
    {1036, 1078}, {1037, 1077}, {1038, 1076}, {1039, 1063}, {1053, 1049}, {1066, 1036}, {1078, 1037}, {1077, 1039},
    {1076, 1038}, {1063, 1053}, {1049, 1066}, {1050, 1065}, {1051, 1064}, {1052, 1050}, {1065, 1051}, {1064, 1053}
}};

// Rings around the middle of the board, ring 0 innermost; rings 9-11 are the columns of the navigation keys (ring
// 9 with Fn and the G-keys left of the board), 12-15 the columns of the numeric pad.
inline constexpr int kRingCount = 16;
inline constexpr int kRingSize = 16;
inline constexpr std::array<std::array<std::uint16_t, kRingSize>, kRingCount> kRings{{
    {1050, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    {1036, 1049, 1063, 1064, 1051, 1037, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    {1015, 1014, 1035, 1048, 1062, 1075, 1076, 1077, 1065, 1052, 1038, 1023, 255, 255, 255, 255},
    {1013, 1034, 1047, 1061, 1074, 1090, 1078, 1066, 1053, 1039, 1024, 255, 255, 255, 255, 255},
    {1012, 1033, 1046, 1060, 1073, 1086, 1079, 1067, 1054, 1040, 1025, 255, 255, 255, 255, 255},
    {1011, 1032, 1045, 1059, 1072, 1087, 1080, 1068, 1055, 1041, 1026, 255, 255, 255, 255, 255},
    {1010, 1031, 1044, 1058, 1071, 1085, 1088, 1043, 1027, 255, 255, 255, 255, 255, 255, 255},
    {1030, 1056, 1069, 1199, 1084, 1089, 1081, 1042, 1028, 255, 255, 255, 255, 255, 255, 255},
    {1022, 1029, 1070, 1082, 1083, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    {1091, 1094, 1097, 1174, 1100, 1000, 1001, 1002, 1003, 1004, 1140, 1141, 1142, 1143, 255, 255},
    {1092, 1095, 1098, 1103, 1101, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    {1093, 1096, 1099, 1102, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    {1104, 1108, 1112, 1115, 1120, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    {1105, 1109, 1113, 1116, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    {1106, 1110, 1114, 1117, 1119, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    {1107, 1111, 1118, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
}};
// clang-format on

struct Rgb {
    std::uint8_t red, green, blue;
};

// Mode 17's four colours, by the palette choice: red, yellow, green, blue.
inline constexpr std::array<Rgb, 4> kFourColours{{{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 0, 255}}};

// 192 hues in six segments of 32, each segment ramping one component up or down.
constexpr std::array<Rgb, kHueCount> makeHuePalette()
{
    std::array<Rgb, kHueCount> p{};
    for (int k = 0; k < 32; ++k) {
        const std::uint8_t up = kRampUp[static_cast<std::size_t>(k)];
        const std::uint8_t down = kRampDown[static_cast<std::size_t>(k)];
        p[static_cast<std::size_t>(k)] = {255, up, 0};
        p[static_cast<std::size_t>(32 + k)] = {down, 255, 0};
        p[static_cast<std::size_t>(64 + k)] = {0, 255, up};
        p[static_cast<std::size_t>(96 + k)] = {0, down, 255};
        p[static_cast<std::size_t>(128 + k)] = {up, 0, 255};
        p[static_cast<std::size_t>(160 + k)] = {255, 0, down};
    }
    return p;
}
inline constexpr std::array<Rgb, kHueCount> kHuePalette = makeHuePalette();

} // namespace keyvane::lighting::preview
