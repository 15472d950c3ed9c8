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

// -- Lighting panel, report rate and the lighting-view switch (the lighting part of the view) --
// Each control is named by its layout key; the direction controls keep their plain keys as names wherever the
// mode places them. Which controls a mode shows is the lighting catalogue's (lighting/ModeCatalogue.h).
inline constexpr int kLightingView = 1167;
inline constexpr std::string_view kLightingViewKey = "CONTROL_DengStaPic";
inline constexpr std::string_view kModeSelectorKey = "CONTROL_XGcombox";
// The card's words while the lighting view is off.
inline constexpr std::string_view kLightingHintKey = "CONTROL_LightingHint";
inline constexpr std::string_view kBrightnessLabelKey = "CONTROL_LightStatic";
inline constexpr std::string_view kBrightnessSliderKey = "CONTROL_LightSlider";
inline constexpr std::string_view kSpeedLabelKey = "CONTROL_SpeedStatic";
inline constexpr std::string_view kSpeedSliderKey = "CONTROL_SpeedSlider";
inline constexpr std::string_view kDirectionLabelKey = "CONTROL_BLFXStatic";
inline constexpr std::string_view kDirectionLeftKey = "CONTROL_BLFXLStaPic";
inline constexpr std::string_view kDirectionRightKey = "CONTROL_BLFXRStaPic";
inline constexpr std::string_view kColourALabelKey = "CONTROL_FYYSStatic";
inline constexpr std::string_view kColourAButtonKey = "CONTROL_FYYSButton";
inline constexpr std::string_view kColourfulAPictureKey = "CONTROL_FYSJSStaPic";
inline constexpr std::string_view kColourfulALabelKey = "CONTROL_FYSJSStatic";
inline constexpr std::string_view kColourBLabelKey = "CONTROL_HXysStatic";
inline constexpr std::string_view kColourBButtonKey = "CONTROL_HXysButton";
inline constexpr std::string_view kColourfulBLabelKey = "CONTROL_HXsjsStatic";
inline constexpr std::string_view kColourfulBPictureKey = "CONTROL_HXsjsStaPic";
// Red, yellow, green, blue: mode 17's palette choices 0-3.
inline constexpr std::array<std::string_view, 4> kPaletteKeys{"CONTROL_HONGPIC", "CONTROL_HUANGPIC", "CONTROL_LVPIC",
                                                              "CONTROL_LANPIC"};
inline constexpr std::array<std::string_view, 8> kPresetKeys{"CONTROL_Color1", "CONTROL_Color2", "CONTROL_Color3",
                                                             "CONTROL_Color4", "CONTROL_Color5", "CONTROL_Color6",
                                                             "CONTROL_Color7", "CONTROL_Color8"};
inline constexpr std::array<int, 3> kRgbFields{1208, 1209, 1210};
inline constexpr std::array<std::string_view, 3> kRgbFieldKeys{"COLOR_R", "COLOR_G", "COLOR_B"};
inline constexpr std::string_view kFreeColourLabelKey = "CONTROL_USERysStatic";
inline constexpr std::string_view kFreeColourButtonKey = "CONTROL_USERysButton";
inline constexpr std::string_view kBaseColourLabelKey = "CONTROL_USERjsStatic";
inline constexpr std::string_view kBaseColourButtonKey = "CONTROL_USERjsButton";
inline constexpr std::string_view kBrushLabelKey = "CONTROL_USERgjStatic";
inline constexpr std::string_view kColourBrushKey = "CONTROL_USERgjStaPic1";
inline constexpr std::string_view kBaseColourBrushKey = "CONTROL_USERgjStaPic2";
inline constexpr std::string_view kUserModeListKey = "CONTROL_umCombo";
// ---- Apply and its progress picture (view::ApplyRunner) ----
// The picture that turns while an Apply runs, its ten frames jdt1.bmp .. jdt10.bmp and the 50 ms timer that
// shows the next frame.
inline constexpr int kProgressPicture = 1177;
inline constexpr std::string_view kProgressPictureKey = "CONTROL_JDTStatic";
inline constexpr int kProgressFrameCount = 10;
inline constexpr int kApplyProgressTimer = 1050;
inline constexpr int kApplyProgressInterval = 50; // ms

} // namespace main_window

// ---- The key-setting and macro editor (Composite.ini) -----------------------------------------------------------
namespace composite {

inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kApply = 1015;
inline constexpr int kSingleKeyPage = 1028;
inline constexpr int kMacroPage = 1029;
inline constexpr int kMediaPage = 1030;
inline constexpr int kFunctionPage = 1031;
inline constexpr int kClear = 1032;
inline constexpr int kPagePicture = 1033;
inline constexpr int kTitlePicture = 1131;
inline constexpr int kOsk = 1132;
inline constexpr int kAddMacro = 1017;
inline constexpr int kDeleteMacro = 1018;
inline constexpr int kStepList = 1019;
inline constexpr int kRecord = 1020;
inline constexpr int kDeleteStep = 1021;
inline constexpr int kClearSteps = 1022;
inline constexpr int kStepTop = 1023;
inline constexpr int kStepUp = 1024;
inline constexpr int kStepDown = 1025;
inline constexpr int kStepBottom = 1026;
inline constexpr int kRecordDelay = 1027;
inline constexpr int kLoopCount = 1125;
inline constexpr int kMacroList = 1126;
inline constexpr int kCapturedKey = 1127;
inline constexpr int kMediaList = 1128;
inline constexpr int kFunctionList = 1129;
inline constexpr int kLoopCountLabel = 1130;
inline constexpr int kRecordDelayLabel = 1133;
inline constexpr int kKeyModeLabel = 1134;
inline constexpr int kPointerModeLabel = 1135;
inline constexpr int kKeyMode = 1185;
inline constexpr int kPointerMode = 1186;
inline constexpr int kPointerList = 1187;
inline constexpr int kTitle = 1199;
inline constexpr int kMacroNameLabel = 1200;
inline constexpr int kSingleKeyLabel = 1201;
inline constexpr int kMediaLabel = 1202;
inline constexpr int kFunctionLabel = 1203;
// The macro-memory meter of the macro page (a control of this program's own).
inline constexpr int kMacroMemory = 1300;

// The image buttons.
inline constexpr std::array<SkinControl, 20> kButtons{{
    {kOk, "CONTROL_OK"},
    {kCancel, "CONTROL_CANCEL"},
    {kApply, "CONTROL2_APPLY"},
    {kSingleKeyPage, "CONTROL_KEY"},
    {kMacroPage, "CONTROL_MACRO"},
    {kMediaPage, "CONTROL_MEDIA"},
    {kFunctionPage, "CONTROL_FUNCTION"},
    {kClear, "CONTROL_CLEAR"},
    {kPagePicture, "CONTROL_MASK"},
    {kTitlePicture, "CONTROL_TITLE"},
    {kOsk, "CONTROL_OSK"},
    {kAddMacro, "FUNC_MACRO_ADD"},
    {kDeleteMacro, "FUNC_MACRO_DELETE"},
    {kRecord, "FUNC_MACRO_RECORD"},
    {kDeleteStep, "FUNC_MACRO_DELETE2"},
    {kClearSteps, "FUNC_MACRO_CLEAR"},
    {kStepTop, "FUNC_MACRO_UP_TOP"},
    {kStepUp, "FUNC_MACRO_UP"},
    {kStepDown, "FUNC_MACRO_DOWN"},
    {kStepBottom, "FUNC_MACRO_DOWN_BOTTOM"},
}};

// Controls the program draws itself (labels, lists, edit fields, check boxes), placed by their layout keys.
inline constexpr std::array<SkinControl, 20> kPlaced{{
    {kTitle, "KEY_SETTING"},
    {kSingleKeyLabel, "TISHI_SINGLE_STATIC"},
    {kCapturedKey, "FUNC_KEY_INPUT"},
    {kKeyMode, "FUNC_KEY_RADIO_KB"},
    {kKeyModeLabel, "FUNC_KEY_RADIO_KB_STATIC"},
    {kPointerMode, "FUNC_KEY_RADIO_MOU"},
    {kPointerModeLabel, "FUNC_KEY_RADIO_MOU_STATIC"},
    {kPointerList, "FUNC_KEY_COMBO_MOU"},
    {kMacroNameLabel, "MARCO_NAME_SETTING"},
    {kMacroList, "FUNC_MACRO_LIST"},
    {kStepList, "FUNC_MACRO_LIST2"},
    {kRecordDelay, "FUNC_MACRO_RECORD_DELAY"},
    {kRecordDelayLabel, "FUNC_MACRO_RECORD_DELAY2"},
    {kLoopCountLabel, "FUNC_MACRO_CYCLES_PROMPT"},
    {kLoopCount, "FUNC_MACRO_CYCLES"},
    {kMacroMemory, "FUNC_MACRO_MEMORY"},
    {kMediaLabel, "MEDIA_SETTING_TISHI"},
    {kMediaList, "FUNC_MEDIA_SELECT"},
    {kFunctionLabel, "FUNCTION_KEY_SETTING_TISHI"},
    {kFunctionList, "FUNC_FUNCTION_SELECT"},
}};

// The layout key of a control of either list; empty for an id the editor does not have.
constexpr std::string_view LayoutKey(int id)
{
    for (const SkinControl& control : kButtons) {
        if (control.id == id)
            return control.layoutKey;
    }
    for (const SkinControl& control : kPlaced) {
        if (control.id == id)
            return control.layoutKey;
    }
    return {};
}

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
