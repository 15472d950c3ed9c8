#pragma once

// The one home of the skinned windows' control ids and layout keys: the windows place their controls by these
// keys (and name each widget after its key), the skin generator draws them, and the tests look them up here.

#include "model/KeyCatalogue.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace keyvane::model {

struct SkinControl {
    int id;
    std::string_view layoutKey;
};

// "KEY_%03X" of the key's slot: the layout key (and widget name) of a key button.
inline std::string KeyLayoutKey(KeyCode code)
{
    char name[16];
    std::snprintf(name, sizeof name, "KEY_%03X", static_cast<unsigned>(SlotOfCode(code)));
    return name;
}

// "FUNC_G1" .. "FUNC_G9".
inline std::string GKeyLayoutKey(int g)
{
    return "FUNC_G" + std::to_string(g);
}

// ---- The main window -------------------------------------------------------------------------------------------
namespace main_window {

inline constexpr std::array<int, 9> kGKeys{1000, 1001, 1002, 1003, 1004, 1140, 1141, 1142, 1143}; // G1-G9
inline constexpr int kFn = 1174;
inline constexpr std::string_view kFnKey = "KEY_FN";
inline constexpr std::array<int, 3> kProfiles{1135, 1136, 1137};
inline constexpr int kProfileManager = 1005;
inline constexpr int kApply = 1006;
inline constexpr int kMacro = 1007;
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kDefault = 1138;
inline constexpr int kMenu = 1139;
inline constexpr int kLink = 1121;
inline constexpr int kHelp = 1122;
inline constexpr int kMinimise = 1123;
inline constexpr int kClose = 1124;
inline constexpr int kLockCaps = 1125;
inline constexpr int kLockNum = 1126;
inline constexpr int kLockScroll = 1127;
inline constexpr int kLockBank = 1128;
inline constexpr int kFlipIndicator = 1129;
inline constexpr int kFlip1 = 1130;
inline constexpr int kFlip2 = 1131;
inline constexpr int kVersion = 1134;
inline constexpr int kSwitch = 1144;
inline constexpr std::array<int, 4> kReportRates{1147, 1168, 1169, 1170};
inline constexpr int kNetwork = 1219;
// Keys F1-F4 are live in flip state 0, D1-D6 in flip state 1.
inline constexpr std::array<int, 4> kFKeys{1010, 1011, 1012, 1013};
inline constexpr std::array<int, 6> kDKeys{1016, 1017, 1018, 1019, 1020, 1021};

// The skinned buttons besides the key buttons, G-keys and Fn.
inline constexpr std::array<SkinControl, 28> kButtons{{
    {kLink, "NIVARO_LINK"},
    {kProfileManager, "FUNC_PROFILES"},
    {kMacro, "FUNC_MACRO"},
    {kOk, "CONTROL_OK"},
    {kCancel, "CONTROL_CANCEL"},
    {kHelp, "CONTROL_HELP"},
    {kClose, "CONTROL_CLOSE"},
    {kMinimise, "CONTROL_MINIMIZE"},
    {kMenu, "CONTROL_MENU"},
    {kApply, "CONTROL2_APPLY"},
    {kLockCaps, "LOCK_CAPS"},
    {kLockNum, "LOCK_NUM"},
    {kLockScroll, "LOCK_SCROLL"},
    {kLockBank, "LOCK_AB"},
    {kFlipIndicator, "FLIP_0"},
    {kFlip1, "FLIP_1"},
    {kFlip2, "FLIP_2"},
    {kVersion, "NIVARO_VER"},
    {kProfiles[0], "FUNC_PROFILE1"},
    {kProfiles[1], "FUNC_PROFILE2"},
    {kProfiles[2], "FUNC_PROFILE3"},
    {kDefault, "FUNC_DEFAULT"},
    {kSwitch, "FUNC_SWITCH"},
    {kReportRates[0], "FUNC_REPORT1"},
    {kReportRates[1], "FUNC_REPORT2"},
    {kReportRates[2], "FUNC_REPORT3"},
    {kReportRates[3], "FUNC_REPORT4"},
    {kNetwork, "CONTROL_Network"},
}};

} // namespace main_window

// ---- The key-setting and macro editor (Composite.ini) -----------------------------------------------------------
namespace composite {
} // namespace composite

// ---- The profile manager (Profile.ini) --------------------------------------------------------------------------
namespace profile_manager {

inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kList = 1007;
inline constexpr int kLoad = 1008;
inline constexpr int kAdd = 1010;
inline constexpr int kDelete = 1011;
inline constexpr int kApply = 1012;

inline constexpr std::string_view kListKey = "PROGRAM_LIST";
// The window's title label beside the emblem of the background picture.
inline constexpr std::string_view kTitleKey = "PROFILE_TITLE";

// The skinned buttons, all cut from Profile_normal/over/down.jpg.
inline constexpr std::array<SkinControl, 6> kButtons{{
    {kAdd, "FUNC_ADD"},
    {kLoad, "FUNC_LOAD"},
    {kDelete, "FUNC_DELETE"},
    {kOk, "CONTROL_OK"},
    {kCancel, "CONTROL_CANCEL"},
    {kApply, "CONTROL2_APPLY"},
}};

} // namespace profile_manager

} // namespace keyvane::model
